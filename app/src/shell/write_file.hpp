#pragma once
// The page's write_file: a text file at a path it chooses, never in the system folders, the
// autostart folders or the program's credential files, never through a symbolic link, and
// written whole (a failed write leaves the old file).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/outcome.hpp"

namespace tindrel::shell {

// What the checks compare against. Paths are used as given; `guards_from_environment` resolves
// them the way the checked path is resolved.
struct WriteGuards {
  bool home_known = true;
  std::vector<std::filesystem::path> autostart_dirs;
  std::vector<std::filesystem::path> credential_files;
};

inline constexpr std::string_view kSystemFolders[] = {"/etc",  "/usr", "/bin",     "/sbin", "/lib",
                                                      "/lib64", "/boot", "/opt", "/var/lib", "/proc",
                                                      "/sys",  "/dev"};

// The guards for this user: $XDG_CONFIG_HOME/autostart and ~/.config/autostart, the credential
// files in the configuration directory.
WriteGuards guards_from_environment();

// The refusal of checks 2 to 6 for an already resolved path, or nothing when it may be written.
// Logs the warning when the home folder is unknown.
std::optional<std::string> refusal_for(const std::string& resolved, const WriteGuards& guards);

core::Outcome write_file_guarded(const std::string& path, std::string_view contents, const WriteGuards& guards);

}  // namespace tindrel::shell
