/*
 * Finds, reads, parses and validates models.yaml, and settles on one catalogue for the process.
 * Each loading step hands its failure on as text; config_or_builtin() is the point where that text
 * is logged and the built-in copy takes over. models_config() runs this chain once and gives out a
 * reference to the result.
 */
#include "models/config.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/embedded_resources.hpp"
#include "core/log.hpp"
#include "core/utf8.hpp"
#include "models/validation.hpp"
#include "platform/processes.hpp"

namespace tindrel::models {
namespace {

namespace fs = std::filesystem;

// A dangling link or a path that cannot be examined counts as absent. A directory counts as
// present, which is why read_utf8_file() tests for one.
bool present(const fs::path& p) {
  std::error_code ec;
  const auto status = fs::status(p, ec);  // follows links
  return !ec && status.type() != fs::file_type::not_found;
}

std::expected<std::string, std::string> read_utf8_file(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return std::unexpected(std::make_error_code(std::errc::is_a_directory).message());
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  if (!core::valid_utf8(text)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return text;
}

}  // namespace

std::string_view builtin_models_yaml() {
  // A build without it fails on first use, where the built-in copy is parsed.
  return resources::find("models.yaml").value_or(std::string_view{});
}

// Without an executable path, or with a bare file name, only package_dir is left. That last
// candidate is returned unchecked; load_models_config_from() reports its absence together with the
// path.
fs::path find_models_yaml(const std::optional<fs::path>& executable, const fs::path& package_dir) {
  if (executable && executable->has_parent_path()) {
    const fs::path folder = executable->parent_path();
    if (fs::path beside = folder / "models.yaml"; present(beside)) return beside;
    if (fs::path resources = folder / "../Resources/models.yaml"; present(resources)) return resources;
  }
  return package_dir / "models.yaml";
}

std::expected<ModelsConfig, std::string> load_models_config_from(const fs::path& path) {
  if (!present(path)) {
    return std::unexpected(fmt::format("models.yaml not found at {}. Please ensure the file exists.", path.string()));
  }
  auto text = read_utf8_file(path);
  if (!text) return std::unexpected(fmt::format("Failed to read models.yaml: {}", text.error()));
  auto config = parse_models_config(*text);
  if (!config) return std::unexpected(fmt::format("Failed to parse models.yaml: {}", config.error()));
  auto problems = validate_models_config(*config);
  // Validation problems are joined into one message, so two of them read "first; second".
  if (!problems.empty()) return std::unexpected(fmt::format("{}", fmt::join(problems, "; ")));
  return config;
}

std::expected<ModelsConfig, std::string> load_models_config() {
  std::optional<fs::path> executable;
  if (auto exe = platform::current_executable_path()) executable = fs::path(*exe);
  return load_models_config_from(find_models_yaml(executable, TINDREL_APP_PACKAGE_DIR));
}

ModelsConfig config_or_builtin(std::expected<ModelsConfig, std::string> loaded) {
  if (loaded) return std::move(*loaded);
  core::log::target("tindrel_app_lib::models")
      .error("Failed to load models.yaml: {}. Using fallback config.", loaded.error());
  auto builtin = parse_models_config(builtin_models_yaml());
  if (!builtin) {
    std::fputs(
        fmt::format("Bundled models.yaml failed to parse — this is a compile-time bug: {}\n", builtin.error()).c_str(),
        stderr);
    // The return type has no room for an error, so with neither copy usable the process ends here.
    std::abort();
  }
  return std::move(*builtin);
}

ModelsConfig init_models_config() { return config_or_builtin(load_models_config()); }

const ModelsConfig& models_config() {
  // A local static is initialised once, and other threads arriving meanwhile wait for it. Code
  // reached from init_models_config() must use the query forms that take a catalogue: calling
  // models_config() again during its own initialisation is undefined behaviour.
  static const ModelsConfig config = init_models_config();
  return config;
}

}  // namespace tindrel::models
