#pragma once
// Registering this program as the handler of its URL schemes for the current user: a desktop
// entry under $XDG_DATA_HOME/applications and the scheme defaults in
// $XDG_CONFIG_HOME/mimeapps.list. Written directly; no helper program runs.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/project_dirs.hpp"

namespace tindrel::platform {

inline constexpr std::string_view kHandlerEntryName = "com.tindrel.tindrel-ai.url-handler.desktop";

struct SchemeRegistrationPlaces {
  std::filesystem::path desktop_entry;  // .../applications/<kHandlerEntryName>
  std::filesystem::path mimeapps_list;  // .../mimeapps.list
};

// By the XDG base rules: a variable that is unset, empty or relative falls back to the home
// folder's .local/share or .config.
std::expected<SchemeRegistrationPlaces, std::string> scheme_registration_places(const BaseDirSources& sources);

// The entry that opens `program` with the URL; fails for a path a desktop entry cannot hold.
std::expected<std::string, std::string> handler_entry_text(const std::vector<std::string>& schemes,
                                                           const std::filesystem::path& program, std::string_view name);

// `existing` with each scheme's default set to `entry_name` under [Default Applications]; every
// other line kept as it was.
std::string with_scheme_defaults(std::string_view existing, const std::vector<std::string>& schemes,
                                 std::string_view entry_name);

// Writes both files (each only when its content changes) and creates their folders. A file kept
// as a symbolic link is written where the link points, and the link stays.
std::expected<void, std::string> register_url_schemes(const std::vector<std::string>& schemes,
                                                      const std::filesystem::path& program,
                                                      const SchemeRegistrationPlaces& places);

// The running program's own path.
std::expected<std::filesystem::path, std::string> current_program_path();

// Removes a registration left by an earlier ordinary installation: 0 when removed,
// 2 (not found) when there was none, else the system's error number.
std::int32_t remove_stale_scheme_registration(const SchemeRegistrationPlaces& places);

}  // namespace tindrel::platform
