#pragma once
// settings.json in the configuration directory: loading with its repairs, saving after
// validation, resetting. Nothing is held in memory between calls.
#include <expected>
#include <filesystem>
#include <string>

#include "platform/file_lock.hpp"
#include "settings/document.hpp"

namespace tindrel::settings {

// Held by every read and write of the file, by threads and processes alike. A caller that
// reads, changes and saves the document (the window geometry save) holds it across the whole
// sequence so that no other save lands in between.
[[nodiscard]] platform::FileLockHold hold_settings_file();

// The path of settings.json; creates the configuration directory (0700) with its parents.
std::expected<std::filesystem::path, std::string> settings_path();

// Removes the temporary file that a save killed before its rename left; run at start.
void remove_interrupted_settings_save();

// Loads the document: defaults when the file is missing; shared bindings and the old
// transparency bindings are repaired and written back (best effort).
std::expected<Settings, std::string> load_settings();

// Validates and writes the document.
std::expected<void, std::string> save_settings(const Settings& settings);

// Writes the default document and returns it.
std::expected<Settings, std::string> reset_settings();

// Loading and repairing at a given path (the configuration directory already exists).
std::expected<Settings, std::string> load_settings_at(const std::filesystem::path& path);

// Replaces the file whole (temporary file in the same folder, then rename; 0600). An existing
// file that may not be written is refused, as an in-place write would be.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path, const std::string& text);

}  // namespace tindrel::settings
