#pragma once
// The per-user directories of the program. The configuration directory holds settings.json and
// the two credential files; nothing else derives its path.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace tindrel::platform {

inline constexpr const char* kConfigDirUnknown = "Failed to determine config directory";

struct ProjectDirs {
  std::filesystem::path config_dir;
};

// What the derivation looks at; empty values count as unset.
struct BaseDirSources {
  std::optional<std::string> xdg_config_home;
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;
};

// The base folders of the user (from the environment, the password database as the last resort
// for the home folder).
BaseDirSources current_base_dir_sources();

// Pure derivation: absent when no configuration or no local data folder can be named. Looks at
// nothing on disk and creates nothing.
std::optional<ProjectDirs> derive_project_dirs(const BaseDirSources& sources);

// PROJECT_DIRS: derived once per process on first use, then kept (an absent value stays absent).
const std::optional<ProjectDirs>& project_dirs();

// A copy of the configuration directory's path, or "Failed to determine config directory".
std::expected<std::filesystem::path, std::string> config_dir();

}  // namespace tindrel::platform
