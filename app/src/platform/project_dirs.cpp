/*
 * Works out the configuration folder in three stages: current_base_dir_sources gathers the raw
 * values, derive_project_dirs turns them into a path, and project_dirs keeps the result for the
 * process. config_dir turns an absent result into an error text.
 */
#include "platform/project_dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tindrel::platform {
namespace {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

std::optional<std::string> passwd_home() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when there is no fixed limit; 16384 bytes are used then.
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  // A user without an entry yields 0 with found left null, so both are tested.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr) return std::nullopt;
  if (found->pw_dir == nullptr || *found->pw_dir == '\0') return std::nullopt;
  return std::string(found->pw_dir);
}

// A base folder from its variable when that names an absolute path (relative ones are
// ignored, as the base-directory convention says), else the fallback below home.
std::optional<std::filesystem::path> base_dir(const std::optional<std::string>& variable,
                                              const std::optional<std::filesystem::path>& home, const char* fallback) {
  if (variable && !variable->empty() && std::filesystem::path(*variable).is_absolute()) {
    return std::filesystem::path(*variable);
  }
  if (home) return *home / fallback;
  return std::nullopt;
}

}  // namespace

BaseDirSources current_base_dir_sources() {
  BaseDirSources s{env("XDG_CONFIG_HOME"), env("XDG_DATA_HOME"), env("HOME")};
  // Only a missing or empty HOME is replaced. A relative HOME stays, and the derivation then
  // treats home as unknown.
  if (!s.home) s.home = passwd_home();
  return s;
}

std::optional<ProjectDirs> derive_project_dirs(const BaseDirSources& sources) {
  std::optional<std::filesystem::path> home;
  if (sources.home && !sources.home->empty() && std::filesystem::path(*sources.home).is_absolute()) {
    home = std::filesystem::path(*sources.home);
  }
  auto config = base_dir(sources.xdg_config_home, home, ".config");
  auto data = base_dir(sources.xdg_data_home, home, ".local/share");
  if (!config || !data) return std::nullopt;
  // With only home set to /home/u this is /home/u/.config/tindrel/tindrel-ai/config.
  return ProjectDirs{*config / "tindrel" / "tindrel-ai" / "config"};
}

const std::optional<ProjectDirs>& project_dirs() {
  // Initialised once even with several threads calling; later changes to the environment have no
  // effect.
  static const std::optional<ProjectDirs> dirs = derive_project_dirs(current_base_dir_sources());
  return dirs;
}

std::expected<std::filesystem::path, std::string> config_dir() {
  const auto& dirs = project_dirs();
  if (!dirs) return std::unexpected(std::string(kConfigDirUnknown));
  return dirs->config_dir;
}

}  // namespace tindrel::platform
