/*
 * Turns answers and manifest records into JSON text and puts that text on disk. Each write goes
 * through serialize_pretty first and replaces the file only once the whole text exists, so a value
 * that cannot be serialized leaves the old file untouched. Failures come back as one message.
 */
#include "brackenfold/output_files.hpp"

#include <fmt/format.h>

#include "platform/private_files.hpp"

namespace tindrel::brackenfold {
namespace {

// Written beside the file and renamed over it: a full disk or a killed run leaves the old file or
// none, never a part of one.
std::expected<void, std::string> write_whole(const std::filesystem::path& path, std::string_view bytes) {
  auto written = platform::replace_file_whole(path, bytes);
  if (!written) return std::unexpected(fmt::format("Failed to write {}: {}", path.string(), written.error().message()));
  return {};
}

}  // namespace

std::expected<std::string, std::string> serialize_pretty(const nlohmann::ordered_json& value) {
  std::string buffer;
  try {
    buffer = value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("Serialize error: {}", e.what()));
  }
  return buffer;
}

std::expected<void, std::string> write_json_file(const std::filesystem::path& folder, std::string_view file_name,
                                                 const nlohmann::ordered_json& value) {
  auto bytes = serialize_pretty(value);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return write_whole(folder / std::filesystem::path(std::string(file_name)), *bytes);
}

std::expected<void, std::string> write_json_file(const std::filesystem::path& folder, std::string_view file_name,
                                                 const DemoIndex& index) {
  // The Record tables in the header drive this conversion.
  return write_json_file(folder, file_name, core::json::write(index));
}

std::expected<void, std::string> write_manifest(const std::filesystem::path& folder, const DemoIndex& index) {
  return write_json_file(folder, "manifest.json", index);
}

}  // namespace tindrel::brackenfold
