/*
 * Turns demo data into pretty JSON and writes it to a file. The JSON text is complete in memory
 * before the file is opened, so a value that cannot be serialized leaves an existing file
 * untouched.
 */
#include "demo/output_files.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

namespace tindrel::demo {
namespace {

std::expected<void, std::string> write_whole(const std::filesystem::path& path, std::string_view bytes) {
  auto failure = [&](int err) {
    return std::unexpected(fmt::format("Failed to write {}: {}", path.string(), std::strerror(err)));
  };
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return failure(errno);
  std::size_t done = 0;
  // write may take only part of the data: if 4096 of 10000 bytes go out, the next round starts at
  // offset 4096 with 5904 left. An interrupted call wrote nothing and is repeated.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may overwrite errno.
      const int err = errno;
      ::close(fd);
      return failure(err);
    }
    done += static_cast<std::size_t>(n);
  }
  // Some write errors surface only at close. After EINTR Linux has already released the
  // descriptor, so it is neither a failure nor retried.
  if (::close(fd) != 0 && errno != EINTR) return failure(errno);
  return {};
}

}  // namespace

std::expected<std::string, std::string> serialize_pretty(const nlohmann::ordered_json& value) {
  std::string buffer;
  try {
    // The strict handler throws on text that is not valid UTF-8, which becomes the error below.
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
  return write_json_file(folder, file_name, core::json::write(index));
}

std::expected<void, std::string> write_manifest(const std::filesystem::path& folder, const DemoIndex& index) {
  return write_json_file(folder, "manifest.json", index);
}

}  // namespace tindrel::demo
