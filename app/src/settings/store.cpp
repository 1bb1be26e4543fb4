#include "settings/store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include <fmt/format.h>

#include "core/log.hpp"
#include "platform/project_dirs.hpp"
#include "settings/json_form.hpp"
#include "settings/validate.hpp"

namespace tindrel::settings {
namespace {

spdlog::logger& logger() { return core::log::target("tindrel_app_lib"); }

std::string errno_text(int err) { return std::strerror(err); }

std::expected<std::string, std::string> read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(errno_text(errno));
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return std::unexpected(std::string("read error"));
  return std::move(buf).str();
}

// Whether `s` is well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool is_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    char32_t min = 0;
    char32_t c = 0;
    if (b < 0x80) {
      ++i;
      continue;
    }
    if (b >= 0xC2 && b <= 0xDF) { len = 2; min = 0x80; c = b & 0x1Fu; }
    else if (b >= 0xE0 && b <= 0xEF) { len = 3; min = 0x800; c = b & 0x0Fu; }
    else if (b >= 0xF0 && b <= 0xF4) { len = 4; min = 0x10000; c = b & 0x07u; }
    else return false;
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      auto cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0u) != 0x80u) return false;
      c = (c << 6) | (cb & 0x3Fu);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

std::string bracketed_names(const std::vector<std::string>& names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) out += fmt::format("{}\"{}\"", i ? ", " : "", names[i]);
  return out + "]";
}

// Returns the actions that share a binding to their defaults; true when anything changed.
bool repair_shared_bindings(Hotkeys& hotkeys) {
  std::map<std::string, std::vector<std::string>> groups;
  for (auto& [action, binding] : action_bindings(hotkeys)) groups[binding].push_back(action);
  const Hotkeys defaults;
  const Hotkeys loaded = hotkeys;
  bool changed = false;
  for (const auto& [binding, names] : groups) {
    if (names.size() < 2) continue;
    logger().warn("Hotkey conflict detected: '{}' is bound to multiple actions: {}", binding, bracketed_names(names));
    for (const auto& name : names) {
      auto current = hotkey_for_action(loaded, name);
      auto wanted = hotkey_for_action(defaults, name);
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
  if (write_file_atomically(path, write_pretty(settings))) logger().debug("{}", saved_record);
}

}  // namespace

std::unique_lock<std::recursive_mutex> hold_settings_file() {
  static std::recursive_mutex file_lock;
  return std::unique_lock<std::recursive_mutex>(file_lock);
}

std::expected<std::filesystem::path, std::string> settings_path() {
  auto dir = platform::config_dir();
  if (!dir) return std::unexpected(std::move(dir.error()));
  std::error_code ec;
  // Only the folders created here get the owner-only mode; existing ones are left as they are.
  std::vector<std::filesystem::path> missing;
  for (auto p = *dir; !p.empty() && !std::filesystem::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
      return std::unexpected(fmt::format("Failed to create config directory: {}", errno_text(errno)));
    }
  }
  if (!std::filesystem::is_directory(*dir, ec)) {
    return std::unexpected(fmt::format("Failed to create config directory: {}", errno_text(ENOTDIR)));
  }
  return *dir / "settings.json";
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path, const std::string& text) {
  if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) {
    return std::unexpected(errno_text(errno));
  }
  static std::atomic<unsigned> serial{0};
  auto tmp = path;
  tmp += fmt::format(".tmp-{}-{}", ::getpid(), serial.fetch_add(1));
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(errno_text(errno));
  const char* at = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    auto n = ::write(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(tmp.c_str());
      return std::unexpected(errno_text(err));
    }
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(errno_text(err));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(errno_text(err));
  }
  return {};
}

std::expected<Settings, std::string> load_settings_at(const std::filesystem::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return default_settings();
  auto text = read_whole(path);
  if (!text) return std::unexpected(fmt::format("Failed to read settings file: {}", text.error()));
  if (!is_utf8(*text)) {
    return std::unexpected(std::string("Failed to read settings file: stream did not contain valid UTF-8"));
  }
  auto settings = decode_settings_text(*text);
  if (!settings) return std::unexpected(fmt::format("Failed to parse settings: {}", settings.error()));
  if (repair_shared_bindings(settings->hotkeys)) write_back(path, *settings, "Migrated settings saved to disk");
  if (migrate_transparency_bindings(settings->hotkeys)) {
    write_back(path, *settings, "Transparency hotkey migration saved to disk");
  }
  return settings;
}

std::expected<Settings, std::string> load_settings() {
  auto held = hold_settings_file();
  auto path = settings_path();
  if (!path) return std::unexpected(std::move(path.error()));
  return load_settings_at(*path);
}

std::expected<void, std::string> save_settings(const Settings& settings) {
  auto problems = validate_settings(settings);
  if (!problems.empty()) {
    std::string joined;
    for (std::size_t i = 0; i < problems.size(); ++i) joined += (i ? "\n" : "") + problems[i];
    return std::unexpected(fmt::format("Settings validation failed:\n{}", joined));
  }
  auto held = hold_settings_file();
  auto path = settings_path();
  if (!path) return std::unexpected(std::move(path.error()));
  if (auto w = write_file_atomically(*path, write_pretty(settings)); !w) {
    return std::unexpected(fmt::format("Failed to write settings file: {}", w.error()));
  }
  return {};
}

std::expected<Settings, std::string> reset_settings() {
  auto defaults = default_settings();
  auto held = hold_settings_file();
  auto path = settings_path();
  if (!path) return std::unexpected(std::move(path.error()));
  if (auto w = write_file_atomically(*path, write_pretty(defaults)); !w) {
    return std::unexpected(fmt::format("Failed to write default settings file: {}", w.error()));
  }
  return defaults;
}

}  // namespace tindrel::settings
