#pragma once
// The page's write_file: a text file at a path it chooses, never in the system folders, the
// places that start programs for the user or the program's credential files, never through a
// symbolic link, and written whole (a failed write leaves the old file) where the folder lets
// it be replaced; a file the folder does not let go, or one with other hard links, is
// overwritten where it stands.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/outcome.hpp"
#include "platform/project_dirs.hpp"

namespace tindrel::app_shell {

// What the checks compare against. Paths are used as given; `guards_from_environment` resolves
// them the way the checked path is resolved.
struct WriteGuards {
  bool home_known = true;
  // Places that start programs: the autostart and systemd user-unit folders (and what is
  // below them), this program's URL-handler entry, the scheme defaults (mimeapps.list), the
  // shell and session start files, and every desktop entry in the folders launchers read.
  // Checked only when the home folder is known.
  std::vector<std::filesystem::path> autostart_dirs;
  std::vector<std::filesystem::path> credential_files;  // checked in any case
  std::vector<std::filesystem::path> startup_files;
  std::vector<std::filesystem::path> entry_dirs;  // *.desktop at or below them
};

inline constexpr std::string_view kSystemFolders[] = {"/etc",  "/usr", "/bin",     "/sbin", "/lib", "/lib64",
                                                      "/boot", "/opt", "/var/lib", "/proc", "/sys", "/dev"};

// The guards for this user: autostart and systemd/user under $XDG_CONFIG_HOME and ~/.config,
// the URL-handler entry and mimeapps.list where the scheme registration writes them (and their
// ~/.local/share and ~/.config places), ~/.bashrc and the other login files, desktop entries
// under $XDG_DATA_HOME/applications and ~/.local/share/applications, the credential files in
// the configuration directory.
WriteGuards guards_from_environment();
// The same from given base folders and configuration directory.
WriteGuards guards_for(const platform::BaseDirSources& sources, const std::optional<std::filesystem::path>& config_dir);

// The refusal of checks 2 to 6 for an already resolved path, or nothing when it may be written.
// Logs the warning when the home folder is unknown.
std::optional<std::string> refusal_for(const std::string& resolved, const WriteGuards& guards);

core::Outcome write_file_guarded(const std::string& path, std::string_view contents, const WriteGuards& guards);

}  // namespace tindrel::app_shell
