// The page's write_file: what it refuses, in which order, and how it writes.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app_shell/write_file.hpp"
#include "support/temp_dir.hpp"

namespace tindrel::app_shell {
namespace {
namespace fs = std::filesystem;
using testing::slurp;
using testing::spit;
using testing::TempDir;

// The values follow the member order: home_known, autostart_dirs, credential_files, startup_files,
// entry_dirs. Folders in the first list cover all below them, the two file lists match whole
// paths, and the last list covers only desktop entries below its folders. The /cfg and /data paths
// play the part of base folders moved out of the home folder.
const WriteGuards kGuards{true,
                          {"/home/u/.config/autostart", "/cfg/autostart", "/home/u/.config/systemd/user"},
                          {"/home/u/.config/tindrel/tindrel-ai/config/.credentials.enc",
                           "/home/u/.config/tindrel/tindrel-ai/config/.credentials.salt"},
                          {"/home/u/.local/share/applications/com.tindrel.tindrel-ai.url-handler.desktop",
                           "/cfg/mimeapps.list", "/home/u/.bashrc", "/home/u/.profile", "/home/u/.xsessionrc"},
                          {"/home/u/.local/share/applications", "/data/applications"}};

// An empty refusal means that the path may be written.
struct RefusalCase {
  std::string path;
  std::optional<std::string> refusal;
};

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

// Calls refusal_for directly, so the path counts as already resolved. Links and ".." are covered
// by the WriteFile tests, which go through write_file_guarded.
TEST_P(Refusals, OfAResolvedPath) { EXPECT_EQ(refusal_for(GetParam().path, kGuards), GetParam().refusal); }

// The message names the guarded folder, not the path asked for: /usr/local/bin/tool is refused
// with /usr, and /var/lib/dpkg/status with /var/lib.
std::string system_dir(std::string_view dir) {
  return fmt::format("Writing to system directory {} is not allowed", dir);
}
// One text for all startup places: autostart folders, systemd user units, login files, scheme
// defaults and desktop entries. A case that expects it therefore does not tell which of these
// rules refused.
const std::string kStartup = "Writing to Windows Startup folder is not allowed";
const std::string kCredentials = "Writing to application credential storage is not allowed";
const std::string kUtf8 = "Path contains invalid UTF-8 characters";
// The closing slash is needed, because the cases append file names by plain string concatenation.
const std::string kCfg = "/home/u/.config/tindrel/tindrel-ai/config/";

// Refused paths stand beside near misses that must pass. /data/applications.desktop lies next to
// the guarded folder, not in it, and a.desktop.bak does not end in .desktop. The literal holding
// \x9f is split in two because a hex escape takes in all hex digits that follow and would swallow
// the e.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(
        RefusalCase{"/etc/passwd", system_dir("/etc")}, RefusalCase{"/etc", system_dir("/etc")},
        RefusalCase{"/usr/local/bin/tool", system_dir("/usr")}, RefusalCase{"/bin/sh", system_dir("/bin")},
        RefusalCase{"/sbin/init", system_dir("/sbin")}, RefusalCase{"/lib/x.so", system_dir("/lib")},
        RefusalCase{"/lib64/ld.so", system_dir("/lib64")}, RefusalCase{"/boot/vmlinuz", system_dir("/boot")},
        RefusalCase{"/opt/app/run", system_dir("/opt")}, RefusalCase{"/var/lib/dpkg/status", system_dir("/var/lib")},
        RefusalCase{"/proc/self/mem", system_dir("/proc")}, RefusalCase{"/sys/power/state", system_dir("/sys")},
        RefusalCase{"/dev/sda", system_dir("/dev")},
        // A folder is a whole component: look-alike names pass, and Linux names are case-sensitive.
        RefusalCase{"/etcetera/a.txt", std::nullopt}, RefusalCase{"/var/library/a", std::nullopt},
        RefusalCase{"/var/log/a", std::nullopt}, RefusalCase{"/ETC/passwd", std::nullopt},
        RefusalCase{"/libx/a", std::nullopt}, RefusalCase{"/home/u/notes.txt", std::nullopt},
        // UTF-8 is checked first, even under a system folder.
        RefusalCase{"/etc/\xff", kUtf8}, RefusalCase{"/tmp/a\xc3(", kUtf8},
        RefusalCase{"/tmp/gr\xc3\xbc\xc3\x9f"
                    "e.txt",
                    std::nullopt},
        // Both autostart folders, the folder itself and what is below it.
        RefusalCase{"/home/u/.config/autostart", kStartup},
        RefusalCase{"/home/u/.config/autostart/evil.desktop", kStartup},
        RefusalCase{"/cfg/autostart/sub/evil.desktop", kStartup},
        RefusalCase{"/home/u/.config/autostart-old/a.desktop", std::nullopt},
        RefusalCase{"/home/u/.config/Autostart/a.desktop", std::nullopt},
        // The user's systemd units start programs as well; the program's own URL handler and the
        // scheme defaults decide what a link runs.
        RefusalCase{"/home/u/.config/systemd/user", kStartup},
        RefusalCase{"/home/u/.config/systemd/user/evil.service", kStartup},
        RefusalCase{"/home/u/.config/systemd/user.conf", std::nullopt},
        RefusalCase{"/home/u/.local/share/applications/com.tindrel.tindrel-ai.url-handler.desktop", kStartup},
        RefusalCase{"/cfg/mimeapps.list", kStartup}, RefusalCase{"/cfg/mimeapps.list.bak", std::nullopt},
        // Any desktop entry there: launchers and the scheme defaults run what it names. Other
        // files there, and entries elsewhere, pass.
        RefusalCase{"/home/u/.local/share/applications/other.desktop", kStartup},
        RefusalCase{"/data/applications/sub/vendor-app.desktop", kStartup},
        RefusalCase{"/data/applications/notes.txt", std::nullopt},
        RefusalCase{"/data/applications/a.desktop.bak", std::nullopt},
        RefusalCase{"/data/applications.desktop", std::nullopt}, RefusalCase{"/home/u/Desktop/a.desktop", std::nullopt},
        // The shell and session start files run at the next login; look-alikes pass.
        RefusalCase{"/home/u/.bashrc", kStartup}, RefusalCase{"/home/u/.profile", kStartup},
        RefusalCase{"/home/u/.xsessionrc", kStartup}, RefusalCase{"/home/u/.bashrc.bak", std::nullopt},
        RefusalCase{"/home/u/sub/.bashrc", std::nullopt},
        // The credential files, ASCII case ignored; a copy with a further extension passes.
        RefusalCase{kCfg + ".credentials.enc", kCredentials}, RefusalCase{kCfg + ".credentials.salt", kCredentials},
        RefusalCase{kCfg + ".CREDENTIALS.Enc", kCredentials}, RefusalCase{kCfg + ".credentials.enc.bak", std::nullopt},
        RefusalCase{kCfg + "settings.json", std::nullopt}));

TEST(WriteFileRefusals, WithoutAHomeTheStartupPlacesAreSkippedButNotTheCredentialFiles) {
  WriteGuards no_home = kGuards;
  // Only the flag changes and the lists stay filled, so it is the flag that turns the startup
  // rules off, even for /cfg and /data, which are not below the home folder. Credential files and
  // system folders do not depend on it.
  no_home.home_known = false;
  EXPECT_EQ(refusal_for("/home/u/.config/autostart/a.desktop", no_home), std::nullopt);
  EXPECT_EQ(refusal_for("/cfg/mimeapps.list", no_home), std::nullopt);
  EXPECT_EQ(refusal_for("/home/u/.bashrc", no_home), std::nullopt);
  EXPECT_EQ(refusal_for("/data/applications/a.desktop", no_home), std::nullopt);
  EXPECT_EQ(refusal_for(kCfg + ".credentials.enc", no_home), kCredentials);
  EXPECT_EQ(refusal_for("/etc/a", no_home), system_dir("/etc"));
}

TEST(WriteFileRefusals, GuardsFromTheBaseFolders) {
  // No home folder, but the configuration directory is known from $XDG_CONFIG_HOME.
  auto no_home = guards_for({"/nonexistent/xdg", std::nullopt, std::nullopt}, fs::path("/nonexistent/xdg/t/config"));
  // Credential files come from the second argument, the configuration directory, so they are
  // guarded even when no home folder is known.
  EXPECT_FALSE(no_home.home_known);
  EXPECT_EQ(no_home.credential_files, (std::vector<fs::path>{"/nonexistent/xdg/t/config/.credentials.enc",
                                                             "/nonexistent/xdg/t/config/.credentials.salt"}));

  auto g = guards_for({"/nonexistent/xdg", "/nonexistent/data", "/nonexistent/home"}, std::nullopt);
  EXPECT_TRUE(g.home_known);
  // The reverse case: without a configuration directory there are no credential paths to guard,
  // while the startup places are still found.
  EXPECT_TRUE(g.credential_files.empty());
  // The folders named by the variables and the defaults below the home folder are both guarded,
  // with the former first. The vectors are compared element by element, so a changed order in
  // guards_for fails here too.
  EXPECT_EQ(g.autostart_dirs,
            (std::vector<fs::path>{"/nonexistent/xdg/autostart", "/nonexistent/xdg/systemd/user",
                                   "/nonexistent/home/.config/autostart", "/nonexistent/home/.config/systemd/user"}));
  const std::string entry = "applications/com.tindrel.tindrel-ai.url-handler.desktop";
  const std::string home = "/nonexistent/home/";
  EXPECT_EQ(g.startup_files, (std::vector<fs::path>{"/nonexistent/data/" + entry, "/nonexistent/xdg/mimeapps.list",
                                                    home + ".local/share/" + entry, home + ".config/mimeapps.list",
                                                    home + ".bashrc", home + ".profile", home + ".bash_profile",
                                                    home + ".xprofile", home + ".xsessionrc"}));
  EXPECT_EQ(g.entry_dirs,
            (std::vector<fs::path>{"/nonexistent/data/applications", home + ".local/share/applications"}));
  // Without the variables each place is named once.
  auto classic = guards_for({std::nullopt, std::nullopt, "/nonexistent/home"}, std::nullopt);
  // Two folders below .config, autostart and systemd/user. The seven files are the URL handler
  // entry, mimeapps.list and five login files. Listing the default places a second time would
  // double some of these counts.
  EXPECT_EQ(classic.autostart_dirs.size(), 2u);
  EXPECT_EQ(classic.startup_files.size(), 7u);
  EXPECT_EQ(classic.entry_dirs, (std::vector<fs::path>{home + ".local/share/applications"}));
}

// A home folder with its autostart folder and configuration directory, in a temporary folder.
class WriteFile : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(autostart);
    fs::create_directories(config);
    fs::create_directories(work);
    // Only the autostart folder and the credential files are guarded here. The last two lists stay
    // empty, so a test about login files or desktop entries has to replace the guards first.
    guards = {true, {autostart}, {config / ".credentials.enc", config / ".credentials.salt"}, {}, {}};
  }
  core::Outcome write(const fs::path& p, std::string_view contents = "text") {
    return write_file_guarded(p.string(), contents, guards);
  }
  // Sorted, because a directory iterator gives entries in no fixed order and the tests compare
  // whole lists.
  std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // Must stay the first member: the paths below are built from it in declaration order, and being
  // destroyed last it outlives them.
  TempDir tmp;
  fs::path home = tmp.path() / "home";
  fs::path autostart = home / ".config" / "autostart";
  fs::path config = home / ".config" / "tindrel" / "tindrel-ai" / "config";
  fs::path work = home / "work";
  WriteGuards guards;
};

TEST_F(WriteFile, WritesTheBytesAsGiven) {
  // The length 10 is given because a string built from the bare literal would end at the NUL. All
  // rounds write the same file, so later ones replace an earlier text, and the last is one byte
  // shorter than the one before (10 after 11), so a leftover byte would show.
  for (std::string contents : {std::string(""), std::string("a\r\nb\n"),
                               std::string("Gr\xc3\xbc\xc3\x9f"
                                           "e \xe2\x9c\x93"),
                               std::string("nul\0inside", 10)}) {
    auto r = write(work / "out.txt", contents);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "null");
    EXPECT_EQ(slurp(work / "out.txt"), contents);
  }
  EXPECT_EQ(names_in(work), std::vector<std::string>{"out.txt"});  // no temporary file left
}

TEST_F(WriteFile, ReplacingKeepsTheFileMode) {
  spit(work / "script.sh", "old");
  // A mode with execute bits, which a newly created text file would not normally get, so a
  // replacement that forgot to copy the mode would be noticed.
  fs::permissions(work / "script.sh", fs::perms(0750));
  ASSERT_TRUE(write(work / "script.sh", "new"));
  EXPECT_EQ(slurp(work / "script.sh"), "new");
  EXPECT_EQ(fs::status(work / "script.sh").permissions(), fs::perms(0750));
}

// An empty path and one that ends in ".." name no file and are refused as invalid, whereas a ".."
// in the middle is resolved first. The credential files do not exist at this point, so they are
// refused by name and not because something would be overwritten.
TEST_F(WriteFile, RefusalsOfThePathAndItsParent) {
  spit(work / "plain.txt", "x");
  struct Case {
    fs::path path;
    std::string message;
  } cases[] = {
      {"", "Invalid file path"},
      {work / "missing" / "a.txt",
       "Invalid path or parent directory does not exist: No such file or directory (os error 2)"},
      // The parent resolves (it is a file) and the write itself fails.
      {work / "plain.txt" / "a.txt", "Failed to write file: Not a directory (os error 20)"},
      {work / "plain.txt" / "..", "Invalid file path"},
      {work, "Failed to write file: Is a directory (os error 21)"},
      // ".." is resolved before the checks.
      {work / ".." / ".config" / "autostart" / "evil.desktop", kStartup},
      {autostart, kStartup},
      {config / ".credentials.salt", kCredentials},
      {config / ".Credentials.ENC", kCredentials},
  };
  for (const auto& c : cases) {
    auto r = write(c.path);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error(), c.message) << c.path;
  }
  // A refusal must come before anything is created, so no empty or temporary file may be left in
  // the guarded folders.
  EXPECT_TRUE(fs::is_empty(autostart));
  EXPECT_TRUE(fs::is_empty(config));
  // Has to come after the emptiness checks, because this write succeeds and puts a file into the
  // configuration directory.
  EXPECT_TRUE(write(config / ".credentials.enc.bak"));
}

// A login file kept elsewhere and linked into the home folder is refused by either name.
TEST_F(WriteFile, LinkedLoginFilesAndEntriesFromTheBaseFolders) {
  // The target's name lacks the leading dot and lies in an ordinary folder, so nothing but the
  // link marks it as a login file.
  spit(work / "bashrc", "keep");
  fs::create_symlink(work / "bashrc", home / ".bashrc");
  fs::create_directories(home / ".local" / "share" / "applications");
  // Called once the link is in place: refusing work/bashrc under its own name needs the guarded
  // .bashrc to be traced to where it leads.
  guards = guards_for({std::nullopt, std::nullopt, home.string()}, config);
  for (const fs::path& p : {home / ".bashrc", work / "bashrc", home / ".profile",
                            home / ".local" / "share" / "applications" / "evil.desktop"}) {
    auto r = write(p);
    ASSERT_FALSE(r) << p;
    EXPECT_EQ(r.error(), kStartup) << p;
  }
  EXPECT_EQ(slurp(work / "bashrc"), "keep");
  // .profile was missing from the start, so this shows that a login file is also guarded against
  // being created.
  EXPECT_FALSE(fs::exists(home / ".profile"));
  EXPECT_TRUE(write(home / ".local" / "share" / "applications" / "notes.txt"));
}

TEST_F(WriteFile, SymbolicLinks) {
  spit(work / "real.txt", "old");
  spit(autostart / "existing.desktop", "keep");
  fs::create_symlink(work / "real.txt", work / "to-real");
  // The target is never created, so this link dangles. The write fails on the link itself, and the
  // startup rule is not what answers.
  fs::create_symlink(autostart / "new.desktop", work / "dangling-into-autostart");
  fs::create_symlink(work / "not-yet.txt", work / "dangling-here");
  fs::create_symlink(autostart / "existing.desktop", work / "to-autostart-file");
  fs::create_symlink(autostart, work / "autostart-dir");
  fs::create_symlink("/etc", work / "etc-dir");
  // This case relies on /etc/hostname existing. If it were missing, the link would dangle and give
  // the symbolic link error instead of the system folder refusal.
  fs::create_symlink("/etc/hostname", work / "to-etc-file");
  struct Case {
    fs::path path;
    std::optional<std::string> message;  // nothing: written
  } cases[] = {
      // A dangling link is never followed, wherever it points.
      {work / "dangling-into-autostart", "Failed to write file: Too many levels of symbolic links (os error 40)"},
      {work / "dangling-here", "Failed to write file: Too many levels of symbolic links (os error 40)"},
      // Links that resolve are judged by where they lead.
      {work / "to-autostart-file", kStartup},
      {work / "autostart-dir" / "evil.desktop", kStartup},
      {work / "etc-dir" / "new.conf", system_dir("/etc")},
      {work / "to-etc-file", system_dir("/etc")},
      {work / "to-real", std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = write(c.path, "new");
    if (c.message) {
      ASSERT_FALSE(r) << c.path;
      EXPECT_EQ(r.error(), *c.message) << c.path;
    } else {
      // r.error() is evaluated only when the expectation fails, so it is not read from a
      // successful result.
      EXPECT_TRUE(r) << c.path << ": " << r.error();
    }
  }
  // Neither new.desktop, through the dangling link, nor evil.desktop, through the linked folder,
  // was created.
  EXPECT_EQ(names_in(autostart), std::vector<std::string>{"existing.desktop"});
  EXPECT_EQ(slurp(autostart / "existing.desktop"), "keep");
  EXPECT_FALSE(fs::exists(work / "not-yet.txt"));
  // Written through the link: the link stays a link.
  EXPECT_EQ(slurp(work / "real.txt"), "new");
  EXPECT_TRUE(fs::is_symlink(work / "to-real"));
}

TEST_F(WriteFile, APathThatResolvesToInvalidUtf8IsRefused) {
  // The byte \xe9 is é in Latin-1 but not valid UTF-8 here. The path handed to write is plain
  // ASCII through the link, so only a check made after resolving can catch it.
  fs::create_directory(work / "caf\xe9");
  fs::create_symlink(work / "caf\xe9", work / "latin1");
  auto r = write(work / "latin1" / "a.txt");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kUtf8);
  EXPECT_TRUE(fs::is_empty(work / "caf\xe9"));
}

// As an ordinary user (root passes every permission check), in a child process: the writes'
// replies, one a line.
std::string replies_as_ordinary_user(const std::vector<fs::path>& paths, const WriteGuards& guards) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "no pipe";
  // Giving up root cannot be undone, so it happens in a child, and the test process keeps its
  // rights for the checks and the clean-up.
  pid_t child = ::fork();
  if (child < 0) return "no child";
  if (child == 0) {
    ::close(pipe_fds[0]);
    // The group goes first, because after setuid the process may no longer change it. When the
    // tests already run as an ordinary user, both calls are skipped.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    std::string text;
    for (const auto& p : paths) {
      auto r = write_file_guarded(p.string(), "new", guards);
      text += (r ? "ok" : r.error()) + "\n";
    }
    // The child leaves through _exit, so it does not run the exit handlers or flush the buffers it
    // inherited from the test process. The exit codes 2 and 3 tell a failed change of user from a
    // failed write to the pipe.
    if (::write(pipe_fds[1], text.data(), text.size()) < 0) ::_exit(3);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string got;
  char buf[512];
  // Reads until end of file, which comes only when no write end is open any more. That is why the
  // parent closes its own copy first; otherwise this loop would wait forever.
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A failed child is reported in the returned text, so the caller's comparison fails and shows
  // the wait status.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fmt::format("child ended with {}", status);
  return got;
}

// The folder cannot take a replacement: a file the user may write is written where it stands;
// one the user may not write, and a new file, fail and leave the folder as it was.
TEST_F(WriteFile, InAReadOnlyFolderAWritableFileIsOverwrittenInPlace) {
  fs::path ro = tmp.path() / "ro";
  fs::create_directory(ro);
  // Longer than the new text, so an overwrite in place that did not shorten the file would leave a
  // visible tail.
  spit(ro / "open.txt", "old and longer");
  spit(ro / "locked.txt", "old");
  // The child may run as another user and has to pass through the temporary folder to reach the
  // files.
  fs::permissions(tmp.path(), fs::perms(0755));
  fs::permissions(ro / "open.txt", fs::perms(0666));
  fs::permissions(ro / "locked.txt", fs::perms(0444));
  // Comes last: without write permission on the folder, an ordinary user could no longer create
  // the files above.
  fs::permissions(ro, fs::perms(0555));
  struct stat before {};
  ASSERT_EQ(::stat((ro / "open.txt").c_str(), &before), 0);
  EXPECT_EQ(replies_as_ordinary_user({ro / "open.txt", ro / "locked.txt", ro / "new.txt"}, guards),
            "ok\nFailed to write file: Permission denied (os error 13)\n"
            "Failed to write file: Permission denied (os error 13)\n");
  EXPECT_EQ(slurp(ro / "open.txt"), "new");
  struct stat after {};
  ASSERT_EQ(::stat((ro / "open.txt").c_str(), &after), 0);
  // The same inode shows that the file was overwritten where it stands; a replacement moved into
  // place would have a new one.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(slurp(ro / "locked.txt"), "old");
  EXPECT_EQ(names_in(ro), (std::vector<std::string>{"locked.txt", "open.txt"}));
  // Gives the write permission back, because deleting the files at clean-up needs it on their
  // folder.
  fs::permissions(ro, fs::perms(0755));
}

TEST_F(WriteFile, AFileWithOtherHardLinksStaysOneFile) {
  spit(work / "a.txt", "old");
  fs::create_hard_link(work / "a.txt", work / "b.txt");
  auto r = write(work / "a.txt", "new");
  ASSERT_TRUE(r) << r.error();
  // Replacing a.txt by renaming a new file over it would leave b.txt with the old text and drop
  // the link count to 1. The new text under both names shows that the shared file itself was
  // written.
  EXPECT_EQ(slurp(work / "b.txt"), "new");
  EXPECT_EQ(fs::hard_link_count(work / "a.txt"), 2u);
  EXPECT_EQ(names_in(work), (std::vector<std::string>{"a.txt", "b.txt"}));
}

}  // namespace
}  // namespace tindrel::app_shell
