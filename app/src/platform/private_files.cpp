/*
 * Saves files by preparing a complete temporary file and giving it the final name in one step.
 * write_then does the shared work (create, set mode, write, sync, close) and leaves the naming to
 * a callback: a rename replaces the target, a hard link refuses an existing one. The replacing
 * functions first sweep leftovers of earlier saves, which is why they need the file's lock; the
 * exclusive creation does not sweep. Errors travel as errno values and become text or an error
 * code at the public functions.
 */
#include "platform/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/file_descriptor.hpp"

namespace tindrel::platform {
namespace fs = std::filesystem;

std::string errno_text(int err) { return fmt::format("{} (os error {})", std::strerror(err), err); }

std::expected<void, std::string> create_private_dir(const fs::path& dir) {
  std::vector<fs::path> missing;
  // Climbs until a folder exists, then creates in reverse. For /a/b/c with only /a present, the
  // list is c, b and the folders are made as b, then c.
  for (fs::path p = dir; !p.empty() && p != p.root_path(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) break;
    missing.push_back(p);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // EEXIST is accepted because another process may have made the folder since the stat; the
    // check below still demands a directory.
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(errno_text(errno));
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return std::unexpected(errno_text(errno));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(errno_text(ENOTDIR));
  // Only the owner may change the mode, and the owner's own bits are kept: 0755 becomes 0700, 0550
  // becomes 0500.
  if ((st.st_mode & 077) != 0 && st.st_uid == ::geteuid()) ::chmod(dir.c_str(), st.st_mode & 0700);
  return {};
}

namespace {

using Fd = UniqueFd;

void sync_dir(const fs::path& dir) {
  Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Syncing the file covers its content; the new name lives in the folder and needs its own sync.
  // A failure is not reported, as the file is already in place.
  if (d.get() >= 0) ::fsync(d.get());
}

// write_then and remove_stale_temporaries must agree on this form: "a.json" gives ".a.json.tmp-",
// followed by six characters from mkostemp.
std::string temporary_prefix(const fs::path& target) {
  std::string prefix = ".";
  prefix += target.filename().string();
  prefix += ".tmp-";
  return prefix;
}

// Writes a synced temporary file beside `target` and hands its path to `publish`; 0 or the errno.
template <class Publish>
int write_then(const fs::path& target, std::string_view content, unsigned mode, Publish publish) {
  std::string name = temporary_prefix(target);
  name += "XXXXXX";
  // Same folder as the target, since neither rename nor link can cross file systems. mkostemp
  // fills in the X's in place, so tmpl then holds the real path.
  std::string tmpl = (target.parent_path() / name).string();
  Fd fd(::mkostemp(tmpl.data(), O_CLOEXEC));  // mkostemp creates the file 0600
  if (fd.get() < 0) return errno;
  auto abandon = [&] {
    // Saved first, because unlink may overwrite errno.
    int err = errno;
    ::unlink(tmpl.c_str());
    return err;
  };
  if (mode != 0600 && ::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0) return abandon();
  if (!write_all(fd.get(), content) || ::fsync(fd.get()) != 0) return abandon();
  // release() gives up ownership, so the destructor does not close the descriptor a second time.
  if (::close(fd.release()) != 0) return abandon();
  int err = publish(tmpl.c_str(), target.c_str());
  ::unlink(tmpl.c_str());  // gone already after a rename; the link's source otherwise
  if (err != 0) return err;
  sync_dir(target.parent_path());
  return 0;
}

std::expected<void, std::string> as_text(int err) {
  if (err != 0) return std::unexpected(errno_text(err));
  return {};
}

int rename_over(const char* from, const char* to) { return ::rename(from, to) == 0 ? 0 : errno; }

}  // namespace

// A save killed before its rename leaves its temporary file behind; the next save of the same
// file (under the file's lock, so no other save is in flight) removes it.
void remove_stale_temporaries(const fs::path& target) {
  const std::string prefix = temporary_prefix(target);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(target.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    // The 6 matches the X's in write_then; a longer or shorter name with the same prefix is left
    // alone.
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix)) ::unlink(entry.path().c_str());
  }
}

std::expected<void, std::string> write_private_file(const fs::path& target, std::string_view content) {
  remove_stale_temporaries(target);
  return as_text(write_then(target, content, 0600, rename_over));
}

std::expected<void, std::error_code> replace_file_whole(const fs::path& target, std::string_view content,
                                                        unsigned mode) {
  remove_stale_temporaries(target);
  if (int err = write_then(target, content, mode, rename_over); err != 0)
    return std::unexpected(std::error_code(err, std::generic_category()));
  return {};
}

std::expected<void, std::string> replace_private_file_keeping_old(const fs::path& target, std::string_view content,
                                                                  std::string_view suffix, fs::path& kept) {
  remove_stale_temporaries(target);
  return as_text(write_then(target, content, 0600, [&](const char* from, const char* to) {
    if (::access(to, F_OK) == 0) {
      const auto stamp = static_cast<long long>(std::time(nullptr));
      // Starts as EEXIST to enter the loop. With suffix "old" and stamp 1700000000 the names tried
      // are ".old-1700000000", then ".old-1700000000-1" and so on. Another error, or 1000 taken
      // names, returns before the rename and leaves the target untouched.
      int err = EEXIST;
      for (int n = 0; n < 1000 && err == EEXIST; ++n) {
        kept = target;
        kept += n == 0 ? fmt::format(".{}-{}", suffix, stamp) : fmt::format(".{}-{}-{}", suffix, stamp, n);
        // link() refuses an existing name, so no earlier copy is overwritten.
        err = ::link(to, kept.c_str()) == 0 ? 0 : errno;
      }
      if (err != 0) return err;
    }
    return ::rename(from, to) == 0 ? 0 : errno;
  }));
}

std::expected<void, std::string> create_private_file_exclusive(const fs::path& target, std::string_view content) {
  // link tests and creates in one step, so two processes creating the same target cannot both
  // succeed.
  return as_text(write_then(target, content, 0600,
                            [](const char* from, const char* to) { return ::link(from, to) == 0 ? 0 : errno; }));
}

std::expected<std::string, std::string> read_whole_file(const fs::path& file) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(errno_text(errno));
  std::string out;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      // A signal interrupted the read before any data arrived, so it is simply repeated.
      if (errno == EINTR) continue;
      return std::unexpected(errno_text(errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace tindrel::platform
