/*
 * Tests reading, saving and repairing settings.json on a real file system, from the store
 * functions up to the router. A private folder under the temporary directory serves as the
 * configuration directory, and the SettingsFile fixture wipes it before and after a test, so a
 * test starts with no folder at all. Tests plant text with put, which goes past the store, then
 * call the store and compare the bytes on disk with write_pretty and the replies with
 * write_compact. Loading also repairs hotkeys shared by several actions, which the Repair table
 * covers. Later tests add a second thread, process or lock holder.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app_shell/pending_deep_link.hpp"
#include "app_shell/router.hpp"
#include "core/log.hpp"
#include "hotkeys/conflicts.hpp"
#include "settings/commands.hpp"
#include "settings/json_form.hpp"
#include "settings/store.hpp"
#include "support/fake_app.hpp"
#include "support/log_capture.hpp"

namespace tindrel::settings {
namespace {

namespace fs = std::filesystem;

// The configuration directory is fixed once per process: point it at a temporary folder before
// anything asks for it.
const fs::path kBase = [] {
  // The process id keeps test runs that go on side by side out of each other's folder.
  auto base = fs::temp_directory_path() / fmt::format("tindrel-settings-store-{}", ::getpid());
  ::setenv("XDG_CONFIG_HOME", base.c_str(), 1);
  return base;
}();
const fs::path kDir = kBase / "tindrel" / "tindrel-ai" / "config";
const fs::path kFile = kDir / "settings.json";

// Reads raw bytes, so invalid UTF-8 compares unchanged. A file that cannot be opened gives an
// empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void put(const std::string& text) {
  fs::create_directories(kDir);
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the caller goes on.
  std::ofstream(kFile, std::ios::binary) << text;
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777u;
}

using testing::LogCapture;

class SettingsFile : public ::testing::Test {
 protected:
  // Clears what a crashed run with the same process id may have left, since TearDown does not run
  // after a crash.
  void SetUp() override { fs::remove_all(kBase); }
  void TearDown() override { fs::remove_all(kBase); }
};

// A settings.json whose hotkeys member holds `hotkeys` (the inside of the object).
std::string file_with_hotkeys(const std::string& hotkeys) {
  // The added members follow info, so a non-empty argument starts with a comma. It must not name
  // modeToggle or info again, because a repeated key in the file is a decoding error.
  return R"({"hotkeys":{"modeToggle":"Ctrl+Alt+M","info":"Ctrl+Alt+I")" + hotkeys +
         R"(},"ui":{},"llm":{},"privacy":{}})";
}

TEST_F(SettingsFile, MissingFileGivesDefaultsAndCreatesOnlyTheFolder) {
  auto r = read_settings();
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, write_compact(default_settings()));
  EXPECT_TRUE(fs::is_directory(kDir));
  EXPECT_FALSE(fs::exists(kFile));
  // Both folder levels must be closed to other users, not just the innermost.
  EXPECT_EQ(mode_of(kDir), 0700u);
  EXPECT_EQ(mode_of(kBase / "tindrel"), 0700u);
}

TEST_F(SettingsFile, DefaultSettingsTouchNothing) {
  // Unlike read_settings, which creates the folder, this call must leave even the base folder
  // absent.
  auto r = get_default_settings();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, write_compact(default_settings()));
  EXPECT_FALSE(fs::exists(kBase));
}

TEST_F(SettingsFile, ResetAndPersistWriteThePrettyDocument) {
  auto reset = reset_to_defaults();
  ASSERT_TRUE(reset.has_value()) << reset.error();
  EXPECT_EQ(*reset, write_compact(default_settings()));
  EXPECT_EQ(slurp(kFile), write_pretty(default_settings()));
  EXPECT_EQ(mode_of(kFile), 0600u);

  Settings s = default_settings();
  s.ui.windowX = -40;
  s.llm.language = "Deutsch";
  auto saved = persist_settings(s);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  // The command has no result to give, so its reply is JSON null as text.
  EXPECT_EQ(*saved, "null");
  EXPECT_EQ(slurp(kFile), write_pretty(s));
  EXPECT_EQ(read_settings().value(), write_compact(s));
  // Nothing but the file is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(kDir), fs::directory_iterator()), 1);
}

TEST_F(SettingsFile, UnreadableDocumentIsReportedAndLeftAlone) {
  struct Case {
    std::string text;
    std::string message;
  };
  for (const auto& c :
       {Case{"{}", "Failed to parse settings: missing field `hotkeys` at line 1 column 2"},
        Case{"", "Failed to parse settings: EOF while parsing a value at line 1 column 0"},
        Case{"{\"hotkeys\":\"\xff\"}", "Failed to read settings file: stream did not contain valid UTF-8"}}) {
    put(c.text);
    auto r = read_settings();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.message);
    EXPECT_EQ(slurp(kFile), c.text);
  }
}

TEST_F(SettingsFile, ValidationFailureListsEveryProblemAndWritesNothing) {
  Settings s = default_settings();
  s.ui.codingTheme = "Solar";
  s.llm.maxTokens = 50;
  auto r = persist_settings(s);
  ASSERT_FALSE(r.has_value());
  // Validation does not stop at the first problem: the theme and the token count (50, below the
  // minimum of 100) arrive in one message, one line each.
  EXPECT_EQ(r.error(),
            "Settings validation failed:\n"
            "Invalid codingTheme: 'Solar'. Must be one of: [\"GruvboxSoft\", \"MonokaiPro\", \"Dracula\", "
            "\"OneDarkPro\", \"Nord\", \"GitHubDark\", \"TokyoNight\", \"NativeDark\", \"Catppuccin\", "
            "\"SolarizedLight\", \"GruvboxLight\", \"GitHubLight\", \"OneLight\", \"NordLight\", \"MacOSLight\", "
            "\"FluentLight\", \"Paper\", \"QuietLight\", \"HighContrastDark\", \"HighContrastLight\", "
            "\"HighContrastYellow\", \"Grayscale\"]\n"
            "Invalid maxTokens: 50. Must be between 100 and 32123");
  EXPECT_FALSE(fs::exists(kFile));
}

TEST_F(SettingsFile, HandEditedValueLoadsButBlocksTheNextSave) {
  put(R"({"hotkeys":{"modeToggle":"Ctrl+Alt+M","info":"Ctrl+Alt+I"},"ui":{"codingTheme":"Nope"},"llm":{},"privacy":{}})");
  // Loading does not check the theme name, so an unknown one passes. Saving validates the whole
  // record, so the unrelated change to windowX is refused with it.
  auto loaded = load_settings();
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_EQ(loaded->ui.codingTheme, "Nope");
  loaded->ui.windowX = 10;
  EXPECT_FALSE(save_settings(*loaded).has_value());
}

struct RepairCase {
  const char* name;
  std::string hotkeys;  // members added to the stored hotkeys
  // Applied to a default Hotkeys record, so a case states just the bindings that differ from the
  // defaults after loading.
  std::function<void(Hotkeys&)> expect;
  std::vector<std::string> log;  // records expected, in order
  bool rewritten;
};

void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.name; }

// Takes the parameter through WithParamInterface because SettingsFile already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class Repair : public SettingsFile, public ::testing::WithParamInterface<RepairCase> {};

TEST_P(Repair, RestoresDefaultsOfSharedBindings) {
  const auto& c = GetParam();
  const std::string text = file_with_hotkeys(c.hotkeys);
  put(text);
  LogCapture log;
  auto r = load_settings();
  ASSERT_TRUE(r.has_value()) << r.error();
  Hotkeys expected;
  c.expect(expected);
  EXPECT_EQ(r->hotkeys, expected);
  std::string want_log;
  for (const auto& line : c.log) want_log += line + "\n";
  EXPECT_EQ(log.text(), want_log);
  if (c.rewritten) {
    EXPECT_EQ(slurp(kFile), write_pretty(*r));
  } else {
    // The planted text has no spacing, unlike write_pretty output, so even a rewrite with equal
    // content would show here.
    EXPECT_EQ(slurp(kFile), text);
  }
  // The next load finds nothing to do.
  LogCapture again;
  // A repair has to settle in one pass: the second load returns an equal record and logs nothing.
  EXPECT_EQ(load_settings().value(), *r);
  EXPECT_EQ(again.text(), "");
}

// In the clashes here, an action loses the shared binding unless it is that action's own default.
// Ctrl+Alt+D on captureWindow and debug resets captureWindow alone; Ctrl+X on debug and quit is
// the default of neither, so both are reset. Case counts, so ctrl+alt+up clashes with nothing. The
// last case shares no binding, yet transparencyUp and transparencyDown still leave Ctrl+Alt+Up and
// Ctrl+Alt+Down, by a separate migration with its own log records.
INSTANTIATE_TEST_SUITE_P(
    Files, Repair,
    ::testing::Values(
        RepairCase{
            "nothing_shared", R"(,"debug":"Ctrl+Shift+D")", [](Hotkeys& h) { h.debug = "Ctrl+Shift+D"; }, {}, false},
        RepairCase{
            "window_capture_on_debug",
            R"(,"captureWindow":"Ctrl+Alt+D")",
            [](Hotkeys&) {},
            {R"(warning: Hotkey conflict detected: 'Ctrl+Alt+D' is bound to multiple actions: ["captureWindow", "debug"])",
             "debug: Migrating hotkey 'captureWindow' from 'Ctrl+Alt+D' to default 'Ctrl+Alt+W'",
             "debug: Migrated settings saved to disk"},
            true},
        RepairCase{"shared_binding_of_nobody",
                   R"(,"debug":"Ctrl+X","quit":"Ctrl+X")",
                   [](Hotkeys&) {},
                   {R"(warning: Hotkey conflict detected: 'Ctrl+X' is bound to multiple actions: ["debug", "quit"])",
                    "debug: Migrating hotkey 'debug' from 'Ctrl+X' to default 'Ctrl+Alt+D'",
                    "debug: Migrating hotkey 'quit' from 'Ctrl+X' to default 'Ctrl+Alt+Q'",
                    "debug: Migrated settings saved to disk"},
                   true},
        RepairCase{"lower_case_old_binding",
                   R"(,"transparencyUp":"ctrl+alt+up")",
                   [](Hotkeys& h) { h.transparencyUp = "ctrl+alt+up"; },
                   {},
                   false},
        RepairCase{
            "old_binding_shared_with_move",
            R"(,"transparencyUp":"Ctrl+Alt+Up")",
            [](Hotkeys&) {},
            {R"(warning: Hotkey conflict detected: 'Ctrl+Alt+Up' is bound to multiple actions: ["transparencyUp", "moveWindowUp"])",
             "debug: Migrating hotkey 'transparencyUp' from 'Ctrl+Alt+Up' to default 'Ctrl+Alt+['",
             "debug: Migrated settings saved to disk"},
            true},
        RepairCase{
            "old_bindings_migrated",
            R"(,"transparencyUp":"Ctrl+Alt+Up","transparencyDown":"Ctrl+Alt+Down","moveWindowUp":"Ctrl+Shift+Up","moveWindowDown":"Ctrl+Shift+Down")",
            [](Hotkeys& h) {
              // The move actions have bindings of their own here, and those must survive the
              // migration.
              h.moveWindowUp = "Ctrl+Shift+Up";
              h.moveWindowDown = "Ctrl+Shift+Down";
            },
            {"info: Migrating transparencyUp from Ctrl+Alt+Up to Ctrl+Alt+[",
             "info: Migrating transparencyDown from Ctrl+Alt+Down to Ctrl+Alt+]",
             "debug: Transparency hotkey migration saved to disk"},
            true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(SettingsFile, RewriteUsesTheDocumentsOwnForm) {
  // capturePicker on Ctrl+Alt+D clashes with the default of debug, and that is what makes loading
  // write the file. Without a repair the aliases and unknown members would stay on disk.
  put(R"({"hotkeys":{"modeToggle":"Ctrl+Alt+M","help":"Ctrl+Alt+I","capturePicker":"Ctrl+Alt+D","x":1},)"
      R"("ui":{"theme":"Nord"},"llm":{"diagramDirection":"LR"},"privacy":{},"junk":true})");
  auto r = load_settings();
  ASSERT_TRUE(r.has_value()) << r.error();
  const std::string file = slurp(kFile);
  EXPECT_EQ(file, write_pretty(*r));
  EXPECT_NE(file.find("\"codingTheme\": \"Nord\""), std::string::npos);
  EXPECT_NE(file.find("\"diagramOrientation\": \"LR\""), std::string::npos);
  EXPECT_NE(file.find("\"windowX\": null"), std::string::npos);
  // The quotes matter: a bare x would also be found in maxTokens.
  for (const char* gone : {"\"help\"", "\"capturePicker\"", "\"theme\"", "\"diagramDirection\"", "junk", "\"x\""}) {
    EXPECT_EQ(file.find(gone), std::string::npos) << gone;
  }
}

TEST_F(SettingsFile, SaveWithSharedBindingIsRepairedAtTheNextLoad) {
  Settings s = default_settings();
  s.hotkeys.captureWindow = "Ctrl+Alt+D";
  // A shared binding does not fail validation, so the save succeeds and writes it unchanged; the
  // repair belongs to loading.
  ASSERT_TRUE(save_settings(s).has_value());
  EXPECT_EQ(slurp(kFile), write_pretty(s));
  EXPECT_EQ(load_settings().value().hotkeys.captureWindow, "Ctrl+Alt+W");
}

// A repair whose write fails still answers the repaired document, without a "saved" record.
TEST_F(SettingsFile, FailedRewriteStillAnswers) {
  put(file_with_hotkeys(R"(,"captureWindow":"Ctrl+Alt+D")"));
  const std::string before = slurp(kFile);
  ::chmod(kFile.c_str(), 0444);
  // In a run as root, this lets the unprivileged user below walk from kBase down to the file and
  // read it, but not write in folders it does not own.
  for (auto p = kDir; p != kBase.parent_path(); p = p.parent_path()) ::chmod(p.c_str(), 0755);
  // Ends the process on every path, with a code that names the failed step: 2 privileges not
  // dropped, 3 wrong answer, 4 a "saved" record in the log, 5 file changed.
  auto check = [&] {
    // As root, permissions do not stop writes: drop to an unprivileged user first.
    if (::geteuid() == 0 && ::setuid(65534) != 0) std::_Exit(2);
    LogCapture log;
    auto r = load_settings();
    if (!r || r->hotkeys.captureWindow != "Ctrl+Alt+W") std::_Exit(3);
    if (log.text().find("saved to disk") != std::string::npos) std::_Exit(4);
    if (slurp(kFile) != before) std::_Exit(5);
    std::_Exit(0);
  };
  // EXPECT_EXIT runs check in a child process. That is needed because setuid as root cannot be
  // undone, and later tests would lose their rights.
  EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
}

TEST_F(SettingsFile, ConcurrentSavesAndLoadsNeverSeeATornFile) {
  ASSERT_TRUE(reset_to_defaults().has_value());
  std::atomic<int> failures{0};
  auto writer = [&](const char* language) {
    Settings s = default_settings();
    s.llm.language = language;
    for (int i = 0; i < 40; ++i) {
      if (!save_settings(s)) ++failures;
    }
  };
  std::thread a(writer, "English");
  std::thread b(writer, "Deutsch");
  for (int i = 0; i < 40; ++i) {
    auto r = load_settings();
    if (!r) ++failures;
  }
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  auto last = load_settings();
  ASSERT_TRUE(last.has_value());
  // Either writer may finish last, so both languages are right.
  EXPECT_TRUE(last->llm.language == "English" || last->llm.language == "Deutsch");
  EXPECT_EQ(std::distance(fs::directory_iterator(kDir), fs::directory_iterator()), 1);
}

// Two processes that each read, change and save the document lose none of each other's changes.
TEST_F(SettingsFile, ReadChangeSavesOfTwoProcessesDoNotInterleave) {
  Settings start = default_settings();
  start.ui.windowX = 0;
  ASSERT_TRUE(save_settings(start));
  constexpr int kRounds = 15;
  pid_t children[2];
  for (pid_t& child : children) {
    child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // However slow the disk: here the point is that the two never interleave.
      platform::config_folder_lock().set_patience(std::chrono::minutes(5));
      for (int i = 0; i < kRounds; ++i) {
        // Held until the end of the round, so that load and save form one step; both need the
        // folder lock themselves and must work inside this hold. Without it the two children could
        // each read 7 and each write 8, losing one count.
        auto held = hold_settings_file();
        auto s = load_settings();
        // _exit leaves without running the exit handlers and stream flushes that the child copied
        // from the test process.
        if (!s) ::_exit(2);
        s->ui.windowX = s->ui.windowX.value_or(0) + 1;
        if (!save_settings(*s)) ::_exit(3);
      }
      ::_exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  auto end = load_settings();
  ASSERT_TRUE(end.has_value());
  // Two children add 1 in each of 15 rounds to a start of 0, so 30 shows that no change was lost.
  EXPECT_EQ(end->ui.windowX, 2 * kRounds);
}

// A process that keeps the folder locked (a frozen copy of the program) makes the calls fail
// after a bounded wait instead of holding the page; the file is left as it was.
TEST_F(SettingsFile, AFolderLockKeptByAnotherProcessFailsTheCallsAndTouchesNothing) {
  ASSERT_TRUE(save_settings(default_settings()));
  const std::string before = slurp(kFile);
  // flock locks belong to the open file: a second opening conflicts as another process would.
  int other = ::open(kDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  // LOCK_NB makes this fail at once instead of hanging if the save above had kept its lock.
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  const std::string locked = "another process keeps the configuration folder locked";
  // Reading needs the lock too, so all three calls fail, with the same reason behind their own
  // prefix.
  auto loaded = load_settings();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "Failed to read settings file: " + locked);
  auto saved = save_settings(default_settings());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Failed to write settings file: " + locked);
  auto reset = reset_settings();
  ASSERT_FALSE(reset);
  EXPECT_EQ(reset.error(), "Failed to write default settings file: " + locked);
  EXPECT_EQ(slurp(kFile), before);
  ::close(other);
  EXPECT_TRUE(load_settings().has_value()) << "the lock is free again";
}

// A save killed before its rename left its temporary file; the next save clears it away.
TEST_F(SettingsFile, NextSaveRemovesATemporaryFileLeftByAKilledSave) {
  ASSERT_TRUE(reset_to_defaults().has_value());
  // The name follows the pattern of a save's temporary file. notes.txt beside it shows that the
  // clearing goes by name and spares other files.
  std::ofstream(kDir / ".settings.json.tmp-Ab12Cd") << "{half";
  std::ofstream(kDir / "notes.txt") << "mine";
  ASSERT_TRUE(save_settings(default_settings()));
  EXPECT_FALSE(fs::exists(kDir / ".settings.json.tmp-Ab12Cd"));
  EXPECT_TRUE(fs::exists(kDir / "notes.txt"));
  fs::remove(kDir / "notes.txt");
}

// The router decodes the argument before the command runs.
TEST_F(SettingsFile, RouterRejectsABadDocumentBeforeTheCommand) {
  struct Case {
    nlohmann::json args;
    std::string reply;
  };
  // These messages carry no line and column, since the argument is an already parsed value.
  for (const auto& c :
       {Case{nlohmann::json::parse(R"({"settings":null})"),
             "invalid args `settings` for command `persist_settings`: invalid type: null, expected struct Settings"},
        Case{nlohmann::json::parse(R"({"settings":{"hotkeys":{"modeToggle":"a","info":"b"}}})"),
             "invalid args `settings` for command `persist_settings`: missing field `ui`"}}) {
    auto app = std::make_shared<testing::FakeApp>();
    app->state().manage(std::make_shared<hotkeys::ConflictList>());
    app->state().manage(std::make_shared<app_shell::PendingDeepLink>());
    auto resolver = std::make_shared<testing::RecordingResolver>();
    // True even though the arguments are bad: the error travels through the resolver, not the
    // return value.
    ASSERT_TRUE(app_shell::dispatch_command({"persist_settings", c.args, app, app->window, resolver}));
    auto [ok, json] = resolver->wait();
    EXPECT_FALSE(ok);
    // The error reply is a JSON string, so the expected text is dumped to get its quotes and
    // escapes.
    EXPECT_EQ(json, nlohmann::json(c.reply).dump());
  }
  EXPECT_FALSE(fs::exists(kFile));

  auto app = std::make_shared<testing::FakeApp>();
  auto resolver = std::make_shared<testing::RecordingResolver>();
  // The settings go in as a JSON object, hence the parse; the compact text itself would arrive as
  // a string.
  nlohmann::json args = {{"settings", nlohmann::json::parse(write_compact(default_settings()))}};
  ASSERT_TRUE(app_shell::dispatch_command({"persist_settings", args, app, app->window, resolver}));
  auto [ok, json] = resolver->wait();
  EXPECT_TRUE(ok) << json;
  EXPECT_EQ(slurp(kFile), write_pretty(default_settings()));
}

}  // namespace
}  // namespace tindrel::settings
