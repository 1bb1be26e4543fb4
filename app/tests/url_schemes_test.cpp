/*
 * Checks how the program registers itself as the handler of its URL scheme on a freedesktop
 * system. The first tests cover the parts that only compute: where the two files belong, the text
 * of the desktop entry and the edit to the user's defaults list. The later ones run the whole
 * registration in a temporary directory and look at content, permissions, links and leftover
 * files. Paths are passed in explicitly, so the user's real configuration is not touched.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/url_schemes.hpp"
#include "support/temp_dir.hpp"

namespace tindrel::platform {
namespace {

namespace fs = std::filesystem;
using testing::slurp;
using testing::spit;

// Matches the x-scheme-handler/tindrel lines expected throughout.
const std::vector<std::string> kSchemes{"tindrel"};

TEST(SchemePlaces, FollowTheXdgBaseRules) {
  struct Case {
    BaseDirSources sources;
    std::optional<std::pair<std::string, std::string>> places;
  };
  const std::string entry = "applications/" + std::string(kHandlerEntryName);
  // The sources are the config folder, the data folder and the home folder, in that order. An
  // empty or relative folder counts as unset and falls back to the one under home. Both places are
  // needed: with "/c" given but neither data nor home, there is no result at all.
  const Case cases[] = {
      {{"/c", "/d", "/home/u"}, std::pair{"/d/" + entry, std::string("/c/mimeapps.list")}},
      {{std::nullopt, std::nullopt, "/home/u"},
       std::pair{"/home/u/.local/share/" + entry, std::string("/home/u/.config/mimeapps.list")}},
      {{"", "relative/data", "/home/u"},
       std::pair{"/home/u/.local/share/" + entry, std::string("/home/u/.config/mimeapps.list")}},
      {{"/c", std::nullopt, std::nullopt}, std::nullopt},
      {{std::nullopt, "/d", "not/absolute"}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto places = scheme_registration_places(c.sources);
    // An assertion, so that c.places is known to hold a value whenever places does.
    ASSERT_EQ(places.has_value(), c.places.has_value());
    if (!places) continue;
    EXPECT_EQ(places->desktop_entry, c.places->first);
    EXPECT_EQ(places->mimeapps_list, c.places->second);
  }
}

// Two layers of escaping meet in the file. Inside quotes a special character gets a backslash, and
// the entry's string format then doubles each backslash: a$b becomes a\$b and is written as a\\$b,
// while a single backslash ends up as four. A percent sign is doubled because it starts a field
// code, but does not call for quotes by itself.
TEST(HandlerEntry, QuotesTheProgramForTheExecKeyOnlyWhenItMustBe) {
  struct Case {
    std::string program;
    std::string exec;
  };
  // The literals with non-ASCII letters are split before the "e" because it would otherwise be
  // read as another digit of the hex escape.
  const Case cases[] = {
      {"/usr/bin/tindrel_app", R"(Exec=/usr/bin/tindrel_app %u)"},
      {"/opt/t-1.4_x/gr\xc3\xbc\xc3\x9f"
       "e=+,@:/app",
       "Exec=/opt/t-1.4_x/gr\xc3\xbc\xc3\x9f"
       "e=+,@:/app %u"},
      {"/opt/100%/app", R"(Exec=/opt/100%%/app %u)"},
      {"/opt/My Apps/tindrel", R"(Exec="/opt/My Apps/tindrel" %u)"},
      {"/opt/a(1)/x", R"(Exec="/opt/a(1)/x" %u)"},
      {"/opt/it's/x", R"(Exec="/opt/it's/x" %u)"},
      {"/home/~u/x", R"(Exec="/home/~u/x" %u)"},
      {"/opt/100%/a$b", R"(Exec="/opt/100%%/a\\$b" %u)"},
      {"/opt/q\"t`/x", R"(Exec="/opt/q\\"t\\`/x" %u)"},
      {"/opt/back\\slash", R"(Exec="/opt/back\\\\slash" %u)"},
  };
  for (const auto& c : cases) {
    auto text = handler_entry_text(kSchemes, c.program, "Tindrel");
    ASSERT_TRUE(text) << c.program;
    // The line breaks on both sides make this match the whole line, so stray text before or after
    // the command would fail.
    EXPECT_NE(text->find("\n" + c.exec + "\n"), std::string::npos) << *text;
    EXPECT_NE(text->find("\nMimeType=x-scheme-handler/tindrel;\n"), std::string::npos);
    EXPECT_TRUE(text->starts_with("[Desktop Entry]\nType=Application\nName=Tindrel\n"));
  }
  // A path with a line break gives no entry text.
  EXPECT_FALSE(handler_entry_text(kSchemes, "/opt/new\nline", "Tindrel"));
}

// Works on strings alone: the old content goes in, the new content comes out, and all lines for
// other types must come back unchanged.
TEST(SchemeDefaults, SetOnlyTheSchemesLines) {
  struct Case {
    std::string name;
    std::string before;
    std::string after;
  };
  // A new group is set off by a blank line unless the file was empty. An existing line is replaced
  // where it stands, even with spaces around its equals sign. The tindrelx line guards against
  // matching a scheme by its prefix.
  const Case cases[] = {
      {"empty file", "", "[Default Applications]\nx-scheme-handler/tindrel=h.desktop;\n"},
      {"other groups kept", "[Added Associations]\ntext/plain=gedit.desktop;\n",
       "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\nx-scheme-handler/tindrel=h.desktop;\n"},
      {"appended to the group, before its blank lines",
       "[Default Applications]\ntext/html=firefox.desktop\n\n[Removed Associations]\na/b=c.desktop\n",
       "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/tindrel=h.desktop;\n\n[Removed Associations]\na/b=c.desktop\n"},
      {"an older handler replaced",
       "[Default Applications]\nx-scheme-handler/tindrel = old.desktop\nx-scheme-handler/tindrelx=keep.desktop\n",
       "[Default Applications]\nx-scheme-handler/tindrel=h.desktop;\nx-scheme-handler/tindrelx=keep.desktop\n"},
      {"already set", "[Default Applications]\nx-scheme-handler/tindrel=h.desktop;\n",
       "[Default Applications]\nx-scheme-handler/tindrel=h.desktop;\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_scheme_defaults(c.before, kSchemes, "h.desktop"), c.after) << c.name;
}

TEST(SchemeRegistration, WritesBothFilesOnceAndKeepsTheUsersLines) {
  testing::TempDir dir;
  // No home folder is needed, as both other folders are given.
  auto places = scheme_registration_places(
      {(dir.path() / "config").string(), (dir.path() / "data").string(), std::nullopt});
  ASSERT_TRUE(places);
  // Only the config folder is made here, for the file written next; the data folder is left for
  // the registration to create.
  fs::create_directories(dir.path() / "config");
  spit(places->mimeapps_list, "[Default Applications]\ntext/html=firefox.desktop\n");
  ::chmod(places->mimeapps_list.c_str(), 0600);

  ASSERT_TRUE(register_url_schemes(kSchemes, "/opt/tindrel/tindrel_app", *places));
  auto entry = slurp(places->desktop_entry);
  EXPECT_NE(entry.find("Exec=/opt/tindrel/tindrel_app %u\n"), std::string::npos);
  EXPECT_EQ(slurp(places->mimeapps_list),
            "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/tindrel=" +
                std::string(kHandlerEntryName) + ";\n");
  // The list was made private above, and adding a line must not open it to others. The mask drops
  // the file type bits from the mode.
  struct stat st {};
  ::stat(places->mimeapps_list.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A second run changes nothing and leaves no temporary files.
  struct stat before {};
  ::stat(places->mimeapps_list.c_str(), &before);
  ASSERT_TRUE(register_url_schemes(kSchemes, "/opt/tindrel/tindrel_app", *places));
  struct stat after {};
  ::stat(places->mimeapps_list.c_str(), &after);
  // A file replaced by a new one would normally have another inode, so an equal number shows the
  // list was left in place, which equal content alone would not.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(slurp(places->desktop_entry), entry);
  // One entry per folder means just the registered file, with no temporary file beside it.
  for (const auto& folder : {dir.path() / "config", dir.path() / "data" / "applications"}) {
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << folder;
  }

  // A moved program is registered under its new path.
  ASSERT_TRUE(register_url_schemes(kSchemes, "/usr/bin/tindrel_app", *places));
  EXPECT_NE(slurp(places->desktop_entry).find("Exec=/usr/bin/tindrel_app %u\n"), std::string::npos);
}

// Dotfile managers keep these files as links into their own folder: the file behind the link
// gets the lines, the link stays as it was.
TEST(SchemeRegistration, WritesTheFileBehindALinkAndKeepsTheLink) {
  struct Case {
    std::string name;
    std::string link;  // where config/mimeapps.list points (below the test's folder, "@" for it); empty: no link
    std::string file;  // the file the lines must reach, below the test's folder
    bool file_exists;
    bool registered;
  };
  // Relative targets start from the config folder that holds the link, hence the leading "..". In
  // the last case the target's folder does not exist, and registration has to fail.
  const Case cases[] = {
      {"plain file", "", "config/mimeapps.list", true, true},
      {"relative link", "../dotfiles/mimeapps.list", "dotfiles/mimeapps.list", true, true},
      {"absolute link", "@/dotfiles/mimeapps.list", "dotfiles/mimeapps.list", true, true},
      {"link to a link", "../dotfiles/current", "dotfiles/mimeapps.list", true, true},
      // The link names the file to create; the user's setup says where it belongs.
      {"dangling link", "../dotfiles/mimeapps.list", "dotfiles/mimeapps.list", false, true},
      // Made nowhere: the folder may be on a disk not mounted now. The link is left as it was.
      {"dangling link into a missing folder", "../gone/mimeapps.list", "gone/mimeapps.list", false, false},
  };
  const std::string users = "[Default Applications]\ntext/html=firefox.desktop\n";
  const std::string line = "x-scheme-handler/tindrel=" + std::string(kHandlerEntryName) + ";\n";
  for (const auto& c : cases) {
    testing::TempDir dir;
    auto at = [&](const std::string& p) { return dir.path() / p; };
    fs::create_directories(at("config"));
    fs::create_directories(at("dotfiles"));
    // Serves as the middle link of the "link to a link" case. It is made in every case, which is
    // why the count at the end expects two entries in dotfiles but one in config.
    fs::create_symlink("mimeapps.list", at("dotfiles/current"));
    const auto list = at("config/mimeapps.list");
    std::string link = c.link;
    // The test's folder has a new name each time, so "@/dotfiles/mimeapps.list" gets its absolute
    // path only here.
    if (link.starts_with('@')) link = dir.path().string() + link.substr(1);
    if (!link.empty()) fs::create_symlink(link, list);
    if (c.file_exists) {
      spit(at(c.file), users);
      ::chmod(at(c.file).c_str(), 0600);
    }
    auto places = scheme_registration_places({at("config").string(), at("data").string(), std::nullopt});
    ASSERT_TRUE(places);

    EXPECT_EQ(register_url_schemes(kSchemes, "/opt/tindrel/tindrel_app", *places).has_value(), c.registered) << c.name;
    if (link.empty()) {
      // symlink_status looks at the path itself; a plain status would follow a link and report the
      // file behind it.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(list))) << c.name;
    } else {
      ASSERT_TRUE(fs::is_symlink(fs::symlink_status(list))) << c.name;
      // Compares the stored target text, so a link rewritten to another path for the same file
      // would fail too.
      EXPECT_EQ(fs::read_symlink(list), link) << c.name;
    }
    if (!c.registered) {
      // The missing folder must not have been created on the way to the failure.
      EXPECT_FALSE(fs::exists(at("gone"))) << c.name;
      continue;
    }
    // An existing list keeps the user's lines and gains one; a file created through a dangling
    // link starts with the group header.
    EXPECT_EQ(slurp(at(c.file)), c.file_exists ? users + line : "[Default Applications]\n" + line) << c.name;
    struct stat st {};
    ::stat(at(c.file).c_str(), &st);
    // Only a file that existed before has a mode to preserve.
    if (c.file_exists) {
      EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name;
    }
    // The temporary file went beside the file it replaced, and went away.
    EXPECT_EQ(std::distance(fs::directory_iterator(at(c.file).parent_path()), fs::directory_iterator()),
              c.file.starts_with("dotfiles") ? 2 : 1)
        << c.name;
  }
}

// The same rule for the desktop entry: its content is replaced in the linked file while the link
// stays. The old Exec path makes sure that there is something to update.
TEST(SchemeRegistration, WritesTheEntryBehindALink) {
  testing::TempDir dir;
  auto places = scheme_registration_places(
      {(dir.path() / "config").string(), (dir.path() / "data").string(), std::nullopt});
  ASSERT_TRUE(places);
  // The link needs its parent folder in place before the registration runs.
  fs::create_directories(places->desktop_entry.parent_path());
  fs::create_directories(dir.path() / "dotfiles");
  const auto entry = dir.path() / "dotfiles" / "handler.desktop";
  spit(entry, "[Desktop Entry]\nExec=/old/path %u\n");
  fs::create_symlink(entry, places->desktop_entry);

  ASSERT_TRUE(register_url_schemes(kSchemes, "/opt/tindrel/tindrel_app", *places));
  ASSERT_TRUE(fs::is_symlink(fs::symlink_status(places->desktop_entry)));
  EXPECT_EQ(fs::read_symlink(places->desktop_entry), entry);
  EXPECT_NE(slurp(entry).find("Exec=/opt/tindrel/tindrel_app %u\n"), std::string::npos);
}

TEST(SchemeRegistration, AnUnwritableFolderIsReported) {
  // Permission bits do not hold root back, so the registration would succeed and the test would
  // mean nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  testing::TempDir dir;
  // Mode 0500 allows listing and entering the folder but not creating the applications folder
  // inside it.
  fs::create_directories(dir.path() / "data");
  ::chmod((dir.path() / "data").c_str(), 0500);
  auto places = scheme_registration_places(
      {(dir.path() / "config").string(), (dir.path() / "data").string(), std::nullopt});
  EXPECT_FALSE(register_url_schemes(kSchemes, "/x", *places));
}

// The first removal returns 0 and deletes the entry; a second finds nothing and returns 2, so a
// caller can tell the two apart.
TEST(StaleRegistration, RemovedOnceThenNotFound) {
  testing::TempDir dir;
  auto places = scheme_registration_places(
      {(dir.path() / "config").string(), (dir.path() / "data").string(), std::nullopt});
  ASSERT_TRUE(register_url_schemes(kSchemes, "/x", *places));
  EXPECT_EQ(remove_stale_scheme_registration(*places), 0);
  EXPECT_FALSE(fs::exists(places->desktop_entry));
  EXPECT_EQ(remove_stale_scheme_registration(*places), 2);
}

}  // namespace
}  // namespace tindrel::platform
