#include "app_shell/write_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

#include <fmt/format.h>

#include "core/ascii.hpp"
#include "core/log.hpp"
#include "core/utf8.hpp"
#include "platform/file_descriptor.hpp"
#include "platform/private_files.hpp"
#include "platform/project_dirs.hpp"
#include "platform/url_schemes.hpp"

namespace tindrel::app_shell {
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

bool is_at_or_under(std::string_view path, std::string_view folder) {
  if (!path.starts_with(folder)) return false;
  return path.size() == folder.size() || path[folder.size()] == '/';
}

std::string write_failure(int err) { return "Failed to write file: " + platform::errno_text(err); }

using platform::write_all;

// The real path of an open folder, as the kernel names it.
std::expected<std::string, int> real_path_of_fd(int fd) {
  char buf[PATH_MAX];
  ssize_t n = ::readlink(fmt::format("/proc/self/fd/{}", fd).c_str(), buf, sizeof buf - 1);
  if (n < 0) return std::unexpected(errno);
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string temporary_name(std::string_view name) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  return fmt::format(".{}.{:016x}.tmp", name, rng());
}

constexpr const char* kNotRegular = "Failed to write file: not a regular file";

// Cuts the existing file `name` to nothing and writes `contents` into it. Only a regular file,
// the one looked at before (the name may have been swapped for something else since).
core::Outcome overwrite_in_place(int dir, const std::string& name, const struct stat& seen, std::string_view contents) {
  // Non-blocking: a FIFO swapped in meanwhile must not hold the open.
  Fd file(::openat(dir, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return core::fail(write_failure(errno));
  struct stat now {};
  if (::fstat(file.get(), &now) != 0) return core::fail(write_failure(errno));
  if (!S_ISREG(now.st_mode) || now.st_dev != seen.st_dev || now.st_ino != seen.st_ino) return core::fail(kNotRegular);
  if (::ftruncate(file.get(), 0) != 0) return core::fail(write_failure(errno));
  if (!write_all(file.get(), contents)) return core::fail(write_failure(errno));
  if (::fsync(file.get()) != 0) return core::fail(write_failure(errno));
  return core::reply_null();
}

// Writes `contents` beside `name` in `dir` and renames it over `name`. The final component is
// never followed: a symbolic link there is refused, and the rename replaces names, not targets.
// A file the folder does not let be replaced, or one with other hard links (a replacement would
// part it from them), is overwritten where it stands instead.
core::Outcome replace_in_folder(int dir, const std::string& name, std::string_view contents) {
  struct stat old {};
  bool exists = ::fstatat(dir, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return core::fail(write_failure(errno));
  if (exists && S_ISLNK(old.st_mode)) return core::fail(write_failure(ELOOP));
  if (exists && S_ISDIR(old.st_mode)) return core::fail(write_failure(EISDIR));
  if (exists && !S_ISREG(old.st_mode)) return core::fail(kNotRegular);
  if (exists && (old.st_nlink > 1 || ::faccessat(dir, ".", W_OK, AT_EACCESS) != 0)) {
    return overwrite_in_place(dir, name, old, contents);
  }

  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    tmp = temporary_name(name);
    // 0666 under the umask, as a plain create gives; a replaced file keeps its own mode.
    fd = ::openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return core::fail(write_failure(errno));
  }
  if (fd < 0) return core::fail(write_failure(EEXIST));
  Fd file(fd);
  auto abandon = [&](int err) {
    ::unlinkat(dir, tmp.c_str(), 0);
    return core::fail(write_failure(err));
  };
  if (exists) {
    ::fchmod(fd, old.st_mode & 07777);
    if (::geteuid() == 0 && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Keeping the owner is a courtesy; the content matters.
    }
  }
  if (!write_all(fd, contents)) return abandon(errno);
  if (::fsync(fd) != 0) return abandon(errno);
  if (::renameat(dir, tmp.c_str(), dir, name.c_str()) != 0) return abandon(errno);
  ::fsync(dir);
  return core::reply_null();
}

void add_once(std::vector<fs::path>& to, const fs::path& p) {
  auto r = resolved_or_given(p);
  if (std::find(to.begin(), to.end(), r) == to.end()) to.push_back(std::move(r));
}

}  // namespace

WriteGuards guards_from_environment() {
  auto dir = platform::config_dir();
  return guards_for(platform::current_base_dir_sources(), dir ? std::optional<fs::path>(*dir) : std::nullopt);
}

WriteGuards guards_for(const platform::BaseDirSources& sources, const std::optional<fs::path>& config_dir) {
  WriteGuards g;
  // The configuration directory may be known without a home folder ($XDG_CONFIG_HOME).
  if (config_dir) {
    fs::path config = resolved_or_given(*config_dir);
    g.credential_files = {config / ".credentials.enc", config / ".credentials.salt"};
  }
  if (!sources.home || !fs::path(*sources.home).is_absolute()) {
    g.home_known = false;
    return g;
  }
  fs::path home = resolved_or_given(*sources.home);
  std::vector<fs::path> config_homes;
  if (sources.xdg_config_home && fs::path(*sources.xdg_config_home).is_absolute()) {
    config_homes.push_back(*sources.xdg_config_home);
  }
  config_homes.push_back(home / ".config");
  for (const auto& base : config_homes) {
    add_once(g.autostart_dirs, base / "autostart");
    add_once(g.autostart_dirs, base / "systemd" / "user");
  }
  // Where the scheme registration writes, and the places it takes without the variables.
  const platform::BaseDirSources classic{std::nullopt, std::nullopt, sources.home};
  for (const auto& from : {sources, classic}) {
    if (auto places = platform::scheme_registration_places(from)) {
      add_once(g.startup_files, places->desktop_entry);
      add_once(g.startup_files, places->mimeapps_list);
      add_once(g.entry_dirs, places->desktop_entry.parent_path());
    }
  }
  // What the login shell and the X session run.
  for (const char* name : {".bashrc", ".profile", ".bash_profile", ".xprofile", ".xsessionrc"}) {
    add_once(g.startup_files, home / name);
  }
  return g;
}

std::optional<std::string> refusal_for(const std::string& resolved, const WriteGuards& guards) {
  if (!core::valid_utf8(resolved)) return "Path contains invalid UTF-8 characters";
  for (auto folder : kSystemFolders) {
    if (is_at_or_under(resolved, folder)) return fmt::format("Writing to system directory {} is not allowed", folder);
  }
  if (guards.home_known) {
    constexpr const char* kStartup = "Writing to Windows Startup folder is not allowed";
    for (const auto& dir : guards.autostart_dirs) {
      if (is_at_or_under(resolved, dir.string())) return kStartup;
    }
    for (const auto& file : guards.startup_files) {
      if (resolved == file.string()) return kStartup;
    }
    if (resolved.ends_with(".desktop")) {
      for (const auto& dir : guards.entry_dirs) {
        if (is_at_or_under(resolved, dir.string())) return kStartup;
      }
    }
  }
  for (const auto& file : guards.credential_files) {
    if (core::ascii_iequal(resolved, file.string())) return "Writing to application credential storage is not allowed";
  }
  return std::nullopt;
}

core::Outcome write_file_guarded(const std::string& path, std::string_view contents, const WriteGuards& guards) {
  std::string resolved;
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
    if (name.empty() || name == ".." || name == ".") return core::fail("Invalid file path");
    resolved = (fs::path(*parent) / name).string();
  }
  if (auto refused = refusal_for(resolved, guards)) return core::fail(std::move(*refused));
  if (!guards.home_known) log().warn("could not resolve user home directory; sensitive-path denylist skipped");

  fs::path target(resolved);
  std::string name = target.filename().string();
  if (name.empty()) return core::fail(write_failure(EISDIR));
  Fd dir(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return core::fail(write_failure(errno));
  // The folder may have been swapped for a link since it was resolved: check where it really is.
  auto real_dir = real_path_of_fd(dir.get());
  if (!real_dir) return core::fail(write_failure(real_dir.error()));
  std::string real = (fs::path(*real_dir) / name).string();
  if (real != resolved) {
    if (auto refused = refusal_for(real, guards)) return core::fail(std::move(*refused));
  }
  auto written = replace_in_folder(dir.get(), name, contents);
  if (written) log().debug("File written successfully: {}", real);
  return written;
}

}  // namespace tindrel::app_shell
