/*
 * Makes the program the user's handler for its URL schemes by writing two text files. The places
 * come from the XDG variables or the home folder; the desktop entry is built from the program
 * path, and the defaults list is read, edited line by line and written back. Both writes go
 * through one path: compare with what is there, follow links to the real file, then swap in a
 * finished temporary file. Failures come back as text for the caller, and the first one ends the
 * registration.
 */
#include "platform/url_schemes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include <fmt/format.h>

namespace tindrel::platform {
namespace {

namespace fs = std::filesystem;

// With XDG_DATA_HOME=data (relative) and a home of /home/u, the result is /home/u/.local/share;
// without an absolute home either, there is none.
std::optional<fs::path> base_dir(const std::optional<std::string>& variable, const std::optional<std::string>& home,
                                 const char* fallback) {
  if (variable && !variable->empty() && fs::path(*variable).is_absolute()) return fs::path(*variable);
  if (home && !home->empty() && fs::path(*home).is_absolute()) return fs::path(*home) / fallback;
  return std::nullopt;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// "a\n\nb\n" gives "a", "" and "b": inner blank lines stay, the final newline adds no line, and a
// carriage return stays on its line.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A missing file is a success without a value, so callers can tell it from an empty file and from
// one that cannot be read.
std::expected<std::optional<std::string>, std::string> read_if_present(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return std::optional<std::string>();
    return std::unexpected(fmt::format("cannot read {}: {}", path.string(), std::strerror(errno)));
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return std::optional<std::string>(ss.str());
}

// Replaces the file whole (temporary file beside it, then rename), keeping an existing mode. The
// rename replaces a name: `path` must not be a link (see file_behind).
std::expected<void, std::string> replace_file(const fs::path& path, const std::string& text) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected(fmt::format("cannot create {}: {}", path.parent_path().string(), ec.message()));
  mode_t mode = 0644;
  struct stat st {};
  // mkstemp makes its file private to the owner, so the mode is looked up here and set before the
  // rename; 0644 serves a new file.
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  // In the same folder, because rename cannot move a file across file systems.
  std::string tmpl = (path.parent_path() / fmt::format(".{}.XXXXXX", path.filename().string())).string();
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return std::unexpected(fmt::format("cannot write beside {}: {}", path.string(), std::strerror(errno)));
  auto fail = [&](const char* what) {
    // Kept first, since close and unlink may overwrite errno.
    int err = errno;
    ::close(fd);
    ::unlink(tmpl.c_str());
    return std::unexpected(fmt::format("cannot {} {}: {}", what, path.string(), std::strerror(err)));
  };
  // write may take only part of the text, so each round goes on from what is done; an interrupted
  // call is repeated.
  for (std::size_t done = 0; done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write");
    }
    done += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) return fail("write");
  if (::close(fd) != 0) {
    ::unlink(tmpl.c_str());
    return std::unexpected(fmt::format("cannot write {}: {}", path.string(), std::strerror(errno)));
  }
  if (::rename(tmpl.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmpl.c_str());
    return std::unexpected(fmt::format("cannot replace {}: {}", path.string(), std::strerror(err)));
  }
  return {};
}

// The file a symbolic link at `path` stands for, through any chain of links; `path` itself when it
// is none. Dotfile managers keep these files as links into their own folders: the file is written
// there and the link stays. A dangling link names the file to create, in a folder that exists
// already (a missing one is reported, not made: the link may point at a disk not mounted now).
std::expected<fs::path, std::string> file_behind(const fs::path& path) {
  fs::path at = path;
  // The limit ends a loop of links, such as a to b and b to a, which is then reported as ELOOP.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    const auto status = fs::symlink_status(at, ec);
    // A name that does not exist is no error here: it is a new file or the end of a dangling link.
    if (ec && ec != std::errc::no_such_file_or_directory) {
      return std::unexpected(fmt::format("cannot read {}: {}", at.string(), ec.message()));
    }
    if (!fs::is_symlink(status)) {
      // Only a path reached through a link is checked; for a plain path replace_file creates the
      // folder.
      if (at != path && !fs::exists(at) && !fs::is_directory(at.parent_path())) {
        return std::unexpected(
            fmt::format("cannot write {}: the link {} points into a missing folder", at.string(), path.string()));
      }
      return at;
    }
    const fs::path target = fs::read_symlink(at, ec);
    if (ec) return std::unexpected(fmt::format("cannot read the link {}: {}", at.string(), ec.message()));
    // A relative target counts from the link's own folder: ../dots/list in /home/u/.config leads
    // to /home/u/.config/../dots/list.
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  return std::unexpected(fmt::format("cannot write {}: {}", path.string(), std::strerror(ELOOP)));
}

// The comparison reads through links, so unchanged content returns before any link is resolved or
// folder created.
std::expected<void, std::string> write_if_changed(const fs::path& path, const std::string& text) {
  auto existing = read_if_present(path);
  if (!existing) return std::unexpected(std::move(existing.error()));
  if (*existing && **existing == text) return {};
  auto file = file_behind(path);
  if (!file) return std::unexpected(std::move(file.error()));
  return replace_file(*file, text);
}

}  // namespace

std::expected<SchemeRegistrationPlaces, std::string> scheme_registration_places(const BaseDirSources& sources) {
  auto data = base_dir(sources.xdg_data_home, sources.home, ".local/share");
  auto config = base_dir(sources.xdg_config_home, sources.home, ".config");
  if (!data || !config) return std::unexpected(std::string("no home folder to register the URL schemes in"));
  return SchemeRegistrationPlaces{*data / "applications" / std::string(kHandlerEntryName), *config / "mimeapps.list"};
}

std::expected<std::string, std::string> handler_entry_text(const std::vector<std::string>& schemes,
                                                           const std::filesystem::path& program,
                                                           std::string_view name) {
  // Exec takes the program as it is unless it holds a character the desktop-entry rules reserve;
  // then quoted, with " ` $ \ escaped inside the quotes and every backslash once more for the
  // value itself. % is doubled in both forms. Launchers that split Exec on white space and keep
  // the quotes (xdg-open without a desktop environment) find a plain path only unquoted.
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  const std::string path = program.string();
  // A line break in the path would end the Exec line and start another key.
  for (char c : path) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      return std::unexpected(std::string("the program path holds a control character a desktop entry cannot hold"));
    }
  }
  const bool quoted = path.find_first_of(kReserved) != std::string::npos;
  std::string exec = quoted ? "\"" : "";
  for (char c : path) {
    // /opt/a b$c becomes "/opt/a b\\$c" in the file; a backslash in the path ends up as four.
    if (quoted && (c == '"' || c == '`' || c == '$')) exec += "\\\\";
    if (quoted && c == '\\') exec += "\\\\\\";
    if (c == '%') exec += '%';
    exec += c;
  }
  exec += quoted ? "\" %u" : " %u";
  std::string mime;
  for (const auto& s : schemes) mime += "x-scheme-handler/" + s + ";";
  return fmt::format(
      "[Desktop Entry]\nType=Application\nName={}\nExec={}\nTerminal=false\nNoDisplay=true\nMimeType={}\n", name, exec,
      mime);
}

std::string with_scheme_defaults(std::string_view existing, const std::vector<std::string>& schemes,
                                 std::string_view entry_name) {
  auto lines = lines_of(existing);
  constexpr std::string_view kGroup = "[Default Applications]";
  for (const auto& scheme : schemes) {
    std::string key = "x-scheme-handler/" + scheme;
    std::string wanted = fmt::format("{}={};", key, entry_name);
    std::optional<std::size_t> group;
    // The search runs to the end, so if the heading occurs more than once the last one is used.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (trimmed(lines[i]) == kGroup) group = i;
    }
    if (!group) {
      if (!lines.empty() && !trimmed(lines.back()).empty()) lines.emplace_back();
      lines.emplace_back(kGroup);
      lines.push_back(wanted);
      continue;
    }
    std::size_t end = *group + 1;
    bool replaced = false;
    // Stops at the next heading, leaving `end` just past the group. It goes on after a match, so
    // duplicate keys in the group all get the new value.
    for (; end < lines.size() && !trimmed(lines[end]).starts_with('['); ++end) {
      auto eq = lines[end].find('=');
      if (eq != std::string::npos && trimmed(std::string_view(lines[end]).substr(0, eq)) == key) {
        lines[end] = wanted;
        replaced = true;
      }
    }
    if (replaced) continue;
    // Steps back over blank lines so the new key joins the group's last entry and the gap before
    // the next heading stays.
    std::size_t at = end;
    while (at > *group + 1 && trimmed(lines[at - 1]).empty()) --at;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), wanted);
  }
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// The entry is written before the defaults, so a failure there leaves the list without a reference
// to an entry that was not written.
std::expected<void, std::string> register_url_schemes(const std::vector<std::string>& schemes,
                                                      const std::filesystem::path& program,
                                                      const SchemeRegistrationPlaces& places) {
  auto entry = handler_entry_text(schemes, program, "Tindrel");
  if (!entry) return std::unexpected(std::move(entry.error()));
  if (auto written = write_if_changed(places.desktop_entry, *entry); !written) return written;
  auto existing = read_if_present(places.mimeapps_list);
  if (!existing) return std::unexpected(std::move(existing.error()));
  // A missing list is edited as empty text, which yields just the heading and the keys.
  std::string current = existing->value_or("");
  return write_if_changed(places.mimeapps_list,
                          with_scheme_defaults(current, schemes, places.desktop_entry.filename().string()));
}

std::expected<std::filesystem::path, std::string> current_program_path() {
  std::error_code ec;
  auto path = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(fmt::format("cannot find the program's own path: {}", ec.message()));
  return path;
}

// Only the desktop entry is removed; the defaults list is not touched.
std::int32_t remove_stale_scheme_registration(const SchemeRegistrationPlaces& places) {
  if (::unlink(places.desktop_entry.c_str()) == 0) return 0;
  return errno == ENOENT ? 2 : errno;
}

}  // namespace tindrel::platform
