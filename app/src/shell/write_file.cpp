/*
 * Writes a file at a caller-chosen path after checking where that path really leads.
 * `write_file_guarded` resolves the path, asks `refusal_for`, opens the parent folder and checks
 * its real location again. From then on it works relative to that open folder, so a later change
 * to the path cannot redirect the write. `replace_in_folder` fills a temporary file there and
 * renames it into place, which leaves the old content untouched until the new content is complete.
 */
#include "shell/write_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

#include <fmt/format.h>

#include "core/log.hpp"
#include "platform/file_descriptor.hpp"
#include "platform/private_files.hpp"
#include "core/utf8.hpp"
#include "platform/project_dirs.hpp"

namespace tindrel::shell {
namespace fs = std::filesystem;
namespace {

spdlog::logger& log() { return core::log::target("tindrel_app_lib::shell::write_file"); }

using Fd = platform::UniqueFd;

std::expected<std::string, int> real_path(const std::string& p) {
  char buf[PATH_MAX];
  if (::realpath(p.c_str(), buf) == nullptr) return std::unexpected(errno);
  return std::string(buf);
}

// A folder in the form the checked path has: resolved when it exists, else as given.
fs::path resolved_or_given(const fs::path& p) {
  auto r = real_path(p.string());
  return r ? fs::path(*r) : p;
}

// The character after the prefix must be a slash, so `/etc` covers `/etc` and `/etc/hosts` but not
// `/etcetera`.
bool is_at_or_under(std::string_view path, std::string_view folder) {
  if (!path.starts_with(folder)) return false;
  return path.size() == folder.size() || path[folder.size()] == '/';
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string write_failure(int err) { return "Failed to write file: " + platform::errno_text(err); }

using platform::write_all;

// The real path of an open folder, as the kernel names it.
std::expected<std::string, int> real_path_of_fd(int fd) {
  char buf[PATH_MAX];
  // `readlink` adds no terminating null, so the string is built from the returned length.
  ssize_t n = ::readlink(fmt::format("/proc/self/fd/{}", fd).c_str(), buf, sizeof buf - 1);
  if (n < 0) return std::unexpected(errno);
  return std::string(buf, static_cast<std::size_t>(n));
}

// The random part is padded to 16 hex digits: for `a.txt` and the value 255 it gives
// `.a.txt.00000000000000ff.tmp`. Each thread has its own generator, so no lock is needed.
std::string temporary_name(std::string_view name) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  return fmt::format(".{}.{:016x}.tmp", name, rng());
}

// Writes `contents` beside `name` in `dir` and renames it over `name`. The final component is
// never followed: a symbolic link there is refused, and the rename replaces names, not targets.
core::Outcome replace_in_folder(int dir, const std::string& name, std::string_view contents) {
  struct stat old {};
  bool exists = ::fstatat(dir, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  // Only ENOENT means a new file; with any other error the state of the name is unknown, so the
  // write stops.
  if (!exists && errno != ENOENT) return core::fail(write_failure(errno));
  if (exists && S_ISLNK(old.st_mode)) return core::fail(write_failure(ELOOP));
  if (exists && S_ISDIR(old.st_mode)) return core::fail(write_failure(EISDIR));
  if (exists && !S_ISREG(old.st_mode)) return core::fail("Failed to write file: not a regular file");

  std::string tmp;
  int fd = -1;
  // O_EXCL makes the open fail on a name already in use, and only that case is retried with a
  // fresh name, up to 16 times.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    tmp = temporary_name(name);
    // 0666 under the umask, as a plain create gives; a replaced file keeps its own mode.
    fd = ::openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return core::fail(write_failure(errno));
  }
  if (fd < 0) return core::fail(write_failure(EEXIST));
  Fd file(fd);
  // The error code is passed by value, so it is read before `unlinkat` can change errno. Failures
  // after the temporary file is created must leave through here, or that file stays behind.
  auto abandon = [&](int err) {
    ::unlinkat(dir, tmp.c_str(), 0);
    return core::fail(write_failure(err));
  };
  // The mode given to `openat` was cut by the umask, which `fchmod` ignores. An old st_mode of
  // 0100640 & 07777 gives 0640.
  if (exists) {
    ::fchmod(fd, old.st_mode & 07777);
    if (::geteuid() == 0 && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Keeping the owner is a courtesy; the content matters.
    }
  }
  if (!write_all(fd, contents)) return abandon(errno);
  // The content must reach the disk before the rename; otherwise a crash could leave the name
  // pointing at an incomplete file.
  if (::fsync(fd) != 0) return abandon(errno);
  // Both names are in the same folder, so the rename swaps the entry in one step and readers find
  // either the old file or the new one. The folder sync after it makes the new entry durable, and
  // its result does not affect the reply.
  if (::renameat(dir, tmp.c_str(), dir, name.c_str()) != 0) return abandon(errno);
  ::fsync(dir);
  return core::reply_null();
}

}  // namespace

WriteGuards guards_from_environment() {
  WriteGuards g;
  auto sources = platform::current_base_dir_sources();
  // Without an absolute home the lists stay empty and only the checks that need no home apply.
  if (!sources.home || !fs::path(*sources.home).is_absolute()) {
    g.home_known = false;
    return g;
  }
  if (sources.xdg_config_home && fs::path(*sources.xdg_config_home).is_absolute()) {
    g.autostart_dirs.push_back(resolved_or_given(fs::path(*sources.xdg_config_home) / "autostart"));
  }
  fs::path home = resolved_or_given(*sources.home);
  auto classic = resolved_or_given(home / ".config" / "autostart");
  // With XDG_CONFIG_HOME at its usual `~/.config`, both paths are the same and one entry is
  // enough.
  if (g.autostart_dirs.empty() || g.autostart_dirs.front() != classic) g.autostart_dirs.push_back(classic);
  if (auto dir = platform::config_dir()) {
    fs::path config = resolved_or_given(*dir);
    // The folder is resolved and the names are appended, so the guards also hold before these
    // files exist.
    g.credential_files = {config / ".credentials.enc", config / ".credentials.salt"};
  }
  return g;
}

std::optional<std::string> refusal_for(const std::string& resolved, const WriteGuards& guards) {
  if (!core::valid_utf8(resolved)) return "Path contains invalid UTF-8 characters";
  // The system folders are checked before the home test, so they stay barred when the home is
  // unknown.
  for (auto folder : kSystemFolders) {
    if (is_at_or_under(resolved, folder)) return fmt::format("Writing to system directory {} is not allowed", folder);
  }
  if (!guards.home_known) return std::nullopt;
  for (const auto& dir : guards.autostart_dirs) {
    if (is_at_or_under(resolved, dir.string())) return "Writing to Windows Startup folder is not allowed";
  }
  for (const auto& file : guards.credential_files) {
    if (ascii_iequal(resolved, file.string())) return "Writing to application credential storage is not allowed";
  }
  return std::nullopt;
}

core::Outcome write_file_guarded(const std::string& path, std::string_view contents, const WriteGuards& guards) {
  std::string resolved;
  // `realpath` needs the whole path to exist. For a new file the parent is resolved and the name
  // appended: `/home/u/docs/../new.txt` becomes `/home/u/new.txt`. A dangling link also takes this
  // second way and is refused later in `replace_in_folder`.
  if (auto whole = real_path(path)) {
    resolved = *whole;
  } else {
    fs::path given(path);
    if (path.empty()) return core::fail("Invalid file path");
    auto parent = real_path(given.parent_path().string());
    if (!parent) {
      return core::fail("Invalid path or parent directory does not exist: " + platform::errno_text(parent.error()));
    }
    auto name = given.filename();
    // A last part of `..` would step out of the parent just resolved, and an empty one comes from
    // a trailing slash.
    if (name.empty() || name == ".." || name == ".") return core::fail("Invalid file path");
    resolved = (fs::path(*parent) / name).string();
  }
  if (auto refused = refusal_for(resolved, guards)) return core::fail(std::move(*refused));
  if (!guards.home_known) log().warn("could not resolve user home directory; sensitive-path denylist skipped");

  fs::path target(resolved);
  std::string name = target.filename().string();
  // A resolved path has no trailing slash, so only the root folder has an empty name.
  if (name.empty()) return core::fail(write_failure(EISDIR));
  Fd dir(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return core::fail(write_failure(errno));
  // The folder may have been swapped for a link since it was resolved: check where it really is.
  auto real_dir = real_path_of_fd(dir.get());
  if (!real_dir) return core::fail(write_failure(real_dir.error()));
  std::string real = (fs::path(*real_dir) / name).string();
  // An equal path has already passed the checks; only a different one needs them again.
  if (real != resolved) {
    if (auto refused = refusal_for(real, guards)) return core::fail(std::move(*refused));
  }
  auto written = replace_in_folder(dir.get(), name, contents);
  if (written) log().debug("File written successfully: {}", real);
  return written;
}

}  // namespace tindrel::shell
