#pragma once
// Files only the user may read, written whole: a reader sees the old content or the new one,
// never a part, and a crash before the rename leaves the old file as it was.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tindrel::platform {

// Creates the directory with its missing parents (new folders 0700) and makes the directory
// itself private. The error is the system's text.
std::expected<void, std::string> create_private_dir(const std::filesystem::path& dir);

// Writes `content` to a temporary file (0600) beside `target`, then renames it over `target`.
// Temporary files of earlier saves of `target` that never finished are removed first: callers
// hold the file's lock (no other save of it is in flight).
std::expected<void, std::string> write_private_file(const std::filesystem::path& target, std::string_view content);

// As write_private_file, but an existing `target` is first kept under a free name beside it
// (`target`.`suffix`-<unix time>[-n]); `kept` receives that name. The target never goes missing.
std::expected<void, std::string> replace_private_file_keeping_old(const std::filesystem::path& target,
                                                                  std::string_view content, std::string_view suffix,
                                                                  std::filesystem::path& kept);

// Removes the temporary files that saves of `target` killed before their rename left behind.
// Only for callers holding the file's lock: no other save of it may be in flight.
void remove_stale_temporaries(const std::filesystem::path& target);

// write_private_file for a file others may read: the temporary file gets `mode` before its
// content. The error is the system's.
std::expected<void, std::error_code> replace_file_whole(const std::filesystem::path& target, std::string_view content,
                                                        unsigned mode = 0644);

// Like write_private_file, but fails with EEXIST instead of replacing an existing `target`.
std::expected<void, std::string> create_private_file_exclusive(const std::filesystem::path& target,
                                                               std::string_view content);

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& file);

// The system's text for an errno value.
std::string errno_text(int err);

}  // namespace tindrel::platform
