/*
 * Reads, repairs, checks and replaces settings.json. The public load, save and reset calls take
 * the folder lock first, give up if another process has it, then resolve the path and do the file
 * work while the hold is still in scope. Loading decodes the text and runs two hotkey repairs,
 * writing the document back after each one that changed something. Saving validates before it
 * touches the lock or the disk. load_settings_at() and write_file_atomically() take no lock
 * themselves, so their callers must hold it.
 */
#include "settings/store.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/utf8.hpp"
#include "platform/private_files.hpp"
#include "platform/project_dirs.hpp"
#include "settings/json_form.hpp"
#include "settings/validate.hpp"

namespace tindrel::settings {
namespace {

spdlog::logger& logger() { return core::log::target("tindrel_app_lib"); }

// Returns the actions that share a binding to their defaults; true when anything changed.
bool repair_shared_bindings(Hotkeys& hotkeys) {
  // Actions are grouped by the exact binding text, so a group with two or more names is a
  // conflict.
  std::map<std::string, std::vector<std::string>> groups;
  for (auto& [action, binding] : action_bindings(hotkeys)) groups[binding].push_back(action);
  const Hotkeys defaults;
  const Hotkeys loaded = hotkeys;
  bool changed = false;
  for (const auto& [binding, names] : groups) {
    if (names.size() < 2) continue;
    logger().warn("Hotkey conflict detected: '{}' is bound to multiple actions: {}", binding, bracketed(names));
    for (const auto& name : names) {
      auto current = hotkey_for_action(loaded, name);
      auto wanted = hotkey_for_action(defaults, name);
      // An action already on its default keeps it, so only the others in the group move. If
      // transparencyUp and moveWindowUp both hold "Ctrl+Alt+Up", moveWindowUp stays and
      // transparencyUp becomes "Ctrl+Alt+[".
      if (current == wanted) continue;
      logger().debug("Migrating hotkey '{}' from '{}' to default '{}'", name, current.value_or(""),
                     wanted.value_or(""));
      for (const auto& a : actions()) {
        if (a.name == name) hotkeys.*a.field = defaults.*a.field;
      }
      changed = true;
    }
  }
  return changed;
}

// Catches the case that the conflict repair leaves alone: transparencyUp on "Ctrl+Alt+Up" while
// moveWindowUp has been bound to something else. The two texts tested here are the defaults of the
// vertical window moves.
bool migrate_transparency_bindings(Hotkeys& hotkeys) {
  bool changed = false;
  if (hotkeys.transparencyUp == "Ctrl+Alt+Up") {
    logger().info("Migrating transparencyUp from Ctrl+Alt+Up to Ctrl+Alt+[");
    hotkeys.transparencyUp = "Ctrl+Alt+[";
    changed = true;
  }
  if (hotkeys.transparencyDown == "Ctrl+Alt+Down") {
    logger().info("Migrating transparencyDown from Ctrl+Alt+Down to Ctrl+Alt+]");
    hotkeys.transparencyDown = "Ctrl+Alt+]";
    changed = true;
  }
  return changed;
}

// Best-effort write of a repaired document: failures are dropped.
void write_back(const std::filesystem::path& path, const Settings& settings, const char* saved_record) {
  // After a failed write the caller still returns the repaired document, and the next load finds
  // the same file and repairs it again.
  if (write_file_atomically(path, write_pretty(settings))) logger().debug("{}", saved_record);
}

}  // namespace

// Another process keeps the folder locked (a frozen copy, say): the call fails rather than
// wait on the event loop's thread.
constexpr const char* kLockedByOther = "another process keeps the configuration folder locked";

platform::FileLockHold hold_settings_file() {
  auto dir = platform::config_dir();
  // There is no folder to lock here; callers go on to settings_path(), which meets the same
  // missing directory and returns its error.
  if (!dir) return platform::config_folder_lock().hold({});
  (void)platform::create_private_dir(*dir);  // best effort: the save reports its own failure
  return platform::config_folder_lock().hold(*dir);
}

std::expected<std::filesystem::path, std::string> settings_path() {
  auto dir = platform::config_dir();
  if (!dir) return std::unexpected(std::move(dir.error()));
  if (auto made = platform::create_private_dir(*dir); !made) {
    return std::unexpected(fmt::format("Failed to create config directory: {}", made.error()));
  }
  return *dir / "settings.json";
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path, const std::string& text) {
  // A rename needs write permission on the folder, not on the file it replaces, so a read-only
  // settings file would be overwritten without this test. A missing file passes. The second
  // access() call is the last one made, so errno belongs to it.
  if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) {
    return std::unexpected(platform::errno_text(errno));
  }
  return platform::write_private_file(path, text);
}

std::expected<Settings, std::string> load_settings_at(const std::filesystem::path& path) {
  struct stat st {};
  // Nothing is written on this path: the defaults exist only in the returned value until a save or
  // reset creates the file.
  if (::stat(path.c_str(), &st) != 0) return default_settings();
  auto text = platform::read_whole_file(path);
  if (!text) return std::unexpected(fmt::format("Failed to read settings file: {}", text.error()));
  // Tested before decoding so that bad bytes are reported as a read failure, not as a parse error.
  if (!core::valid_utf8(*text)) {
    return std::unexpected(std::string("Failed to read settings file: stream did not contain valid UTF-8"));
  }
  auto settings = decode_settings_text(*text);
  if (!settings) return std::unexpected(fmt::format("Failed to parse settings: {}", settings.error()));
  // Runs before the transparency migration, which then acts only on old bindings that were not
  // part of a conflict. Both may write, so one load can save the file twice.
  if (repair_shared_bindings(settings->hotkeys)) write_back(path, *settings, "Migrated settings saved to disk");
  if (migrate_transparency_bindings(settings->hotkeys)) {
    write_back(path, *settings, "Transparency hotkey migration saved to disk");
  }
  return settings;
}

void remove_interrupted_settings_save() {
  auto held = hold_settings_file();
  if (held.contended()) return;  // another process is saving: a temporary file may be its own
  if (auto path = settings_path()) platform::remove_stale_temporaries(*path);
}

std::expected<Settings, std::string> load_settings() {
  auto held = hold_settings_file();
  if (held.contended()) return std::unexpected(fmt::format("Failed to read settings file: {}", kLockedByOther));
  auto path = settings_path();
  if (!path) return std::unexpected(std::move(path.error()));
  return load_settings_at(*path);
}

std::expected<void, std::string> save_settings(const Settings& settings) {
  auto problems = validate_settings(settings);
  if (!problems.empty()) {
    std::string joined;
    // Puts one problem on each line, with no newline after the last.
    for (std::size_t i = 0; i < problems.size(); ++i) joined += (i ? "\n" : "") + problems[i];
    return std::unexpected(fmt::format("Settings validation failed:\n{}", joined));
  }
  auto held = hold_settings_file();
  if (held.contended()) return std::unexpected(fmt::format("Failed to write settings file: {}", kLockedByOther));
  auto path = settings_path();
  if (!path) return std::unexpected(std::move(path.error()));
  if (auto w = write_file_atomically(*path, write_pretty(settings)); !w) {
    return std::unexpected(fmt::format("Failed to write settings file: {}", w.error()));
  }
  return {};
}

std::expected<Settings, std::string> reset_settings() {
  // The old file is never read, so a reset also works when its content cannot be parsed.
  auto defaults = default_settings();
  auto held = hold_settings_file();
  if (held.contended())
    return std::unexpected(fmt::format("Failed to write default settings file: {}", kLockedByOther));
  auto path = settings_path();
  if (!path) return std::unexpected(std::move(path.error()));
  if (auto w = write_file_atomically(*path, write_pretty(defaults)); !w) {
    return std::unexpected(fmt::format("Failed to write default settings file: {}", w.error()));
  }
  return defaults;
}

}  // namespace tindrel::settings
