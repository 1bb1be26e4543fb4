/*
 * Checks how hotkey bindings are parsed, registered, reported and delivered to the page. Settings
 * text written to a private config directory is read by the registration code, which parses each
 * binding and asks an in-memory facility for it. The result lines, the conflict list and the app's
 * recorded events are then compared with exact text. Tests set up settings, taken combinations or
 * a poisoned list before they start a run, because a run reads all three. The config directory is
 * shared by the whole process, so it is removed around each registration test.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "core/log.hpp"
#include "hotkeys/commands.hpp"
#include "hotkeys/events.hpp"
#include "hotkeys/registration.hpp"
#include "hotkeys/shortcut.hpp"
#include "settings/hotkeys.hpp"
#include "settings/store.hpp"
#include "support/fake_app.hpp"
#include "support/log_capture.hpp"

namespace tindrel::hotkeys {
namespace {

namespace fs = std::filesystem;
using platform::KeyCombination;
using platform::KeyState;

// Evaluated during static initialisation, so XDG_CONFIG_HOME points at the temporary directory
// before a test body runs and the user's own settings are left alone. The process id keeps two
// test processes from sharing a directory.
const fs::path kBase = [] {
  auto base = fs::temp_directory_path() / fmt::format("tindrel-hotkeys-{}", ::getpid());
  ::setenv("XDG_CONFIG_HOME", base.c_str(), 1);
  return base;
}();
// Built from kBase, so it has to stay below it: statics in one source file are initialised from
// top to bottom.
const fs::path kDir = kBase / "tindrel" / "tindrel-ai" / "config";

// Creates the directories on each call, because SetUp removes the whole tree. The unnamed stream
// closes at the end of its statement, so the text is on disk before the caller goes on.
void put_settings(const std::string& text) {
  fs::create_directories(kDir);
  std::ofstream(kDir / "settings.json", std::ios::binary) << text;
}

// `members` is the inside of the hotkeys object, without its braces; the other sections are left
// as empty objects.
std::string settings_with_hotkeys(const std::string& members) {
  return R"({"hotkeys":{)" + members + R"(},"ui":{},"llm":{},"privacy":{}})";
}

constexpr std::uint32_t kCtrlAlt = platform::kModCtrl | platform::kModAlt;

// The facility in memory: combinations in `taken` are refused as another program's.
class FakeShortcuts : public platform::GlobalShortcuts {
 public:
  // A refused combination returns before its handler is stored, so registered() counts accepted
  // ones only. Combinations already in `handlers` aren't checked: registering one twice adds two
  // entries.
  std::expected<void, std::string> register_combination(const KeyCombination& c, platform::KeyHandler h) override {
    std::lock_guard lock(mutex);
    for (const auto& t : taken) {
      if (t == c) return std::unexpected(std::string("held by another program"));
    }
    handlers.emplace_back(c, std::move(h));
    return {};
  }
  std::expected<void, std::string> unregister_all() override {
    std::lock_guard lock(mutex);
    // The flag below is set when a run starts on a partly filled list. A finished run with a
    // refused or unparsable binding leaves such a list too, so `interleaved` has meaning only
    // where every binding is accepted.
    ++unregisters;
    // Another run part-way through its registrations means two runs interleave.
    if (!handlers.empty() && handlers.size() < settings::kActionCount) interleaved = true;
    // Cleared even when failure is reported next, so the run that follows a failed call still
    // starts from an empty list.
    handlers.clear();
    if (fail_unregister) return std::unexpected(std::string("display gone"));
    return {};
  }
  // The handler is copied out under the lock and called after its release, since a handler calling
  // back into this class would otherwise lock the same non-recursive mutex twice. ASSERT_TRUE
  // leaves only send(), not the test that called it.
  void send(const KeyCombination& c, KeyState state) {
    platform::KeyHandler h;
    {
      std::lock_guard lock(mutex);
      for (auto& [combo, handler] : handlers) {
        if (combo == c) h = handler;
      }
    }
    ASSERT_TRUE(h) << "no handler for the combination";
    h(state);
  }
  std::size_t registered() {
    std::lock_guard lock(mutex);
    return handlers.size();
  }

  bool system_wide() const override { return wide; }

  std::mutex mutex;
  std::vector<KeyCombination> taken;
  std::vector<std::pair<KeyCombination, platform::KeyHandler>> handlers;
  int unregisters = 0;
  bool fail_unregister = false;
  // Stays true once set; nothing here resets it.
  bool interleaved = false;
  // When false, startup registration also sends "hotkeys-need-focus".
  bool wide = true;
};

using testing::LogCapture;

// GoogleTest builds a new fixture object for each test, so the app, the facility and the conflict
// list start fresh. Only the settings on disk outlive a test, which is why both SetUp and TearDown
// remove them.
class Registration : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(kBase);
    // The explicit template argument files the fake under the interface type that the registration
    // code asks for; the fixture keeps its own pointer for inspecting it.
    app->state().manage<platform::GlobalShortcuts>(shortcuts);
  }
  void TearDown() override { fs::remove_all(kBase); }

  std::shared_ptr<testing::FakeApp> app = std::make_shared<testing::FakeApp>();
  std::shared_ptr<FakeShortcuts> shortcuts = std::make_shared<FakeShortcuts>();
  ConflictList conflicts;
};

// Expected lines for a run in which nothing is refused, derived from the default settings so that
// a changed default needs no edit here.
std::vector<std::string> all_registered_lines() {
  std::vector<std::string> out;
  for (auto& [action, binding] : settings::action_bindings(settings::Hotkeys{}))
    out.push_back(registered_line(action, binding));
  return out;
}

TEST(ParseShortcut, ReadsModifiersAndKeys) {
  struct Case {
    std::string_view text;
    std::uint32_t modifiers;
    std::uint32_t keysym;
  };
  // Letters are expected as lower-case keysyms whatever their case in the text. Function keys
  // count up from F1 at 0xffbe, so F12 is 0xffbe + 11 = 0xffc9 and F24 is 0xffbe + 23 = 0xffd5.
  const Case cases[] = {
      {"Ctrl+Alt+W", kCtrlAlt, 'w'},
      {"ctrl + alt + k", kCtrlAlt, 'k'},
      {" CTRL+ALT+k ", kCtrlAlt, 'k'},
      {"Control+Option+Shift+Super+A", kCtrlAlt | platform::kModShift | platform::kModSuper, 'a'},
      {"Meta+Cmd+Command+Win+1", platform::kModSuper, '1'},
      {"Shift+Shift+A", platform::kModShift, 'a'},
      {"Ctrl+Alt+=", kCtrlAlt, '='},
      {"Ctrl+Alt+-", kCtrlAlt, '-'},
      {"Ctrl+Alt+[", kCtrlAlt, '['},
      {"Ctrl+Alt+]", kCtrlAlt, ']'},
      {"Ctrl+/", platform::kModCtrl, '/'},
      {"Ctrl+Alt+Left", kCtrlAlt, 0xff51},
      {"Ctrl+Alt+Up", kCtrlAlt, 0xff52},
      {"Ctrl+Alt+Right", kCtrlAlt, 0xff53},
      {"Ctrl+Alt+down", kCtrlAlt, 0xff54},
      {"Ctrl+ArrowUp", platform::kModCtrl, 0xff52},
      {"Alt+F1", platform::kModAlt, 0xffbe},
      {"Alt+f12", platform::kModAlt, 0xffc9},
      {"Alt+F24", platform::kModAlt, 0xffd5},
      {"Ctrl+Space", platform::kModCtrl, 0x20},
      {"Ctrl+Enter", platform::kModCtrl, 0xff0d},
      {"Ctrl+PageDown", platform::kModCtrl, 0xff56},
      {"Q", 0, 'q'},
  };
  for (const auto& c : cases) {
    auto parsed = parse_shortcut(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed->modifiers, c.modifiers) << c.text;
    EXPECT_EQ(parsed->keysym, c.keysym) << c.text;
  }
}

TEST(ParseShortcut, DescribesTheFault) {
  struct Case {
    std::string_view text;
    std::string_view fault;
  };
  // The last piece is judged as the key and those before it as modifiers: "Ctrl++K" has an empty
  // middle piece, while "Alt+Ctrl" ends in a modifier where a key belongs. Names are quoted in the
  // message as they were typed.
  const Case cases[] = {
      {"", "the shortcut is empty"},
      {" \t ", "the shortcut is empty"},
      {"Ctrl+Alt+", "no key after the modifiers"},
      {"Ctrl++K", "a modifier name is empty"},
      {"Alt+Ctrl", "\"Ctrl\" is a modifier, not a key"},
      {"Fn+K", "unknown modifier \"Fn\""},
      {"Ctrl+Alt+Foo", "unknown key \"Foo\""},
      {"Ctrl+F0", "unknown key \"F0\""},
      {"Ctrl+F25", "unknown key \"F25\""},
      {"Ctrl+F01", "unknown key \"F01\""},
      {"Ctrl+!", "unknown key \"!\""},
      {"Ctrl+\xc3\xa9", "unknown key \"\xc3\xa9\""},
  };
  for (const auto& c : cases) {
    auto parsed = parse_shortcut(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.fault) << c.text;
  }
}

TEST(ParseShortcut, EveryDefaultBindingParses) {
  for (auto& [action, binding] : settings::action_bindings(settings::Hotkeys{})) {
    EXPECT_TRUE(parse_shortcut(binding)) << action << " " << binding;
  }
}

TEST(ResultLines, CarryTheMarkActionBindingAndReason) {
  EXPECT_EQ(registered_line("captureFull", "Ctrl+Alt+F"), "\u2713 captureFull: Ctrl+Alt+F");
  // An empty binding still keeps its place between the separators, hence the two spaces after
  // "quit:".
  EXPECT_EQ(refused_line("quit", "", parse_failure_reason("", "the shortcut is empty")),
            "\u2717 quit:  - Failed to parse shortcut '': the shortcut is empty");
  EXPECT_EQ(refused_line("captureWindow", "Ctrl+Alt+W", conflict_reason("Ctrl+Alt+W", "captureWindow")),
            "\u2717 captureWindow: Ctrl+Alt+W - Conflict detected for hotkey Ctrl+Alt+W (captureWindow)");
  EXPECT_EQ(lock_failure_reason(), "Failed to lock conflicts: poisoned lock: another task failed inside");
}

TEST(ConflictTimestamp, IsWholeSecondsAndZeroBeforeTheEpoch) {
  using std::chrono::system_clock;
  struct Case {
    system_clock::time_point at;
    std::string_view text;
  };
  // Fractions are dropped, so 1,700,000,000,999 ms gives 1700000000. Times before the epoch give
  // "0", never a negative number.
  const Case cases[] = {
      {system_clock::time_point{}, "0"},
      {system_clock::time_point{std::chrono::milliseconds(1'700'000'000'999)}, "1700000000"},
      {system_clock::time_point{std::chrono::seconds(-5)}, "0"},
      {system_clock::time_point{std::chrono::milliseconds(-1)}, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(unix_timestamp_text(c.at), c.text);
}

TEST(Payloads, KeepTheirKeyOrder) {
  EXPECT_EQ(triggered_payload("captureFull", KeyState::Pressed).dump(),
            R"({"action":"captureFull","state":"pressed"})");
  EXPECT_EQ(triggered_payload("info", KeyState::Released).dump(), R"({"action":"info","state":"released"})");
  // "hotkey" before "action" isn't alphabetical, so a default nlohmann::json object, which sorts
  // its keys, would fail this comparison.
  EXPECT_EQ(conflicts_json({{"Ctrl+Alt+W", "captureWindow", "17"}}).dump(),
            R"([{"hotkey":"Ctrl+Alt+W","action":"captureWindow","timestamp":"17"}])");
  EXPECT_EQ(conflicts_json({}).dump(), "[]");
}

TEST_F(Registration, FreeBindingsAllRegisterInActionOrder) {
  auto lines = register_hotkeys(*app, conflicts);
  ASSERT_TRUE(lines) << lines.error();
  EXPECT_EQ(*lines, all_registered_lines());
  EXPECT_EQ(shortcuts->registered(), settings::kActionCount);
  EXPECT_TRUE(conflicts.entries.empty());
}

TEST_F(Registration, ARefusedBindingIsAConflictOncePerRun) {
  shortcuts->taken = {{kCtrlAlt, 'w'}};
  // The second run must replace the first run's conflict; if entries piled up, the size check
  // below would see 2.
  for (int run = 0; run < 2; ++run) {
    // Taken before the run and compared in whole seconds, as the timestamp is: a run starting at
    // 17.9 s may record 17, which passes against 17 but not against 17.9.
    auto before = std::chrono::system_clock::now();
    auto lines = register_hotkeys(*app, conflicts);
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->front(),
              "\u2717 captureWindow: Ctrl+Alt+W - Conflict detected for hotkey Ctrl+Alt+W (captureWindow)");
    EXPECT_EQ((*lines)[1], "\u2713 captureFull: Ctrl+Alt+F");
    ASSERT_EQ(conflicts.entries.size(), 1u);
    EXPECT_EQ(conflicts.entries[0].hotkey, "Ctrl+Alt+W");
    EXPECT_EQ(conflicts.entries[0].action, "captureWindow");
    EXPECT_GE(std::stoll(conflicts.entries[0].timestamp),
              std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count());
  }
  EXPECT_EQ(shortcuts->registered(), settings::kActionCount - 1);
  auto listed = get_hotkey_conflicts(conflicts);
  ASSERT_TRUE(listed);
  EXPECT_EQ(*listed, conflicts_json(conflicts.entries).dump());
  EXPECT_EQ(clear_hotkey_conflicts(conflicts), core::reply_null());
  EXPECT_EQ(get_hotkey_conflicts(conflicts), std::string("[]"));
}

TEST_F(Registration, AnUnparsableBindingIsReportedButNoConflict) {
  put_settings(settings_with_hotkeys(R"("modeToggle":"Ctrl+Alt+M","info":"Ctrl+Alt+I","quit":"","debug":"Fn+D")"));
  auto lines = register_hotkeys(*app, conflicts);
  ASSERT_TRUE(lines) << lines.error();
  ASSERT_EQ(lines->size(), settings::kActionCount);
  // Fixed positions work because a binding that fails to parse keeps its line in action order:
  // debug is the fifth action and quit the twenty-second.
  EXPECT_EQ((*lines)[4], "\u2717 debug: Fn+D - Failed to parse shortcut 'Fn+D': unknown modifier \"Fn\"");
  EXPECT_EQ((*lines)[21], "\u2717 quit:  - Failed to parse shortcut '': the shortcut is empty");
  EXPECT_TRUE(conflicts.entries.empty());
}

TEST_F(Registration, UnreadableSettingsChangeNothing) {
  ASSERT_TRUE(register_hotkeys(*app, conflicts));
  // A marker entry: it would be gone if the failing run cleared the list before reading the
  // settings.
  conflicts.entries.push_back({"x", "y", "1"});
  put_settings("{not json");
  auto lines = register_hotkeys(*app, conflicts);
  ASSERT_FALSE(lines);
  EXPECT_TRUE(lines.error().starts_with("Failed to parse settings: ")) << lines.error();
  EXPECT_EQ(register_all_hotkeys(*app, conflicts), core::fail(lines.error()));
  // Only the first, successful run reached unregister_all; both later calls stopped at the
  // settings, so the earlier registrations remain in force.
  EXPECT_EQ(shortcuts->unregisters, 1);
  EXPECT_EQ(shortcuts->registered(), settings::kActionCount);
  EXPECT_EQ(conflicts.entries.size(), 1u);
}

TEST_F(Registration, AFailedUnregisterIsOnlyAWarning) {
  LogCapture log("tindrel_app_lib");
  shortcuts->fail_unregister = true;
  auto lines = register_hotkeys(*app, conflicts);
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, all_registered_lines());
  EXPECT_NE(log.text().find("warning: Failed to unregister all shortcuts: display gone\n"), std::string::npos)
      << log.text();
}

TEST_F(Registration, ABrokenLockIsReportedPerRefusal) {
  // With the list poisoned, the refusal can't be recorded, so its line carries the lock failure in
  // place of the conflict. The run itself still succeeds, and the old entry is neither cleared nor
  // joined by a new one.
  shortcuts->taken = {{kCtrlAlt, 'f'}};
  conflicts.entries.push_back({"old", "old", "1"});
  conflicts.poisoned = true;
  auto lines = register_hotkeys(*app, conflicts);
  ASSERT_TRUE(lines);
  EXPECT_EQ((*lines)[1],
            "\u2717 captureFull: Ctrl+Alt+F - Failed to lock conflicts: poisoned lock: another task failed inside");
  EXPECT_EQ(conflicts.entries.size(), 1u);
  auto failure = core::fail("Failed to lock conflicts: poisoned lock: another task failed inside");
  EXPECT_EQ(get_hotkey_conflicts(conflicts), failure);
  EXPECT_EQ(clear_hotkey_conflicts(conflicts), failure);
  EXPECT_EQ(conflicts.entries.size(), 1u);
}

TEST_F(Registration, AHolderThatThrowsBreaksTheLock) {
  try {
    // The guard needs a name so that it is still held at the throw; its destruction during
    // unwinding is what marks the list poisoned.
    auto guard = lock_conflicts(conflicts);
    throw std::runtime_error("inside");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(conflicts.poisoned);
  EXPECT_FALSE(lock_conflicts(conflicts));
}

TEST_F(Registration, WithoutAFacilityEveryBindingIsRefused) {
  // No facility is managed in this app's state, so each binding is refused and recorded just like
  // one held by another program.
  auto bare = std::make_shared<testing::FakeApp>();
  auto lines = register_hotkeys(*bare, conflicts);
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->front(),
            "\u2717 captureWindow: Ctrl+Alt+W - Conflict detected for hotkey Ctrl+Alt+W (captureWindow)");
  EXPECT_EQ(conflicts.entries.size(), settings::kActionCount);
}

TEST_F(Registration, PressAndReleaseReachThePageAsTheAction) {
  // `help` is read into `info`; the event names the action, never the alias.
  put_settings(settings_with_hotkeys(R"("modeToggle":"Ctrl+Alt+M","help":"Ctrl+Shift+I")"));
  ASSERT_TRUE(register_hotkeys(*app, conflicts));
  // Starts after registration, so the exact log comparison below sees only the lines written by
  // the handlers.
  LogCapture log("tindrel_app_lib");
  shortcuts->send({kCtrlAlt, 'f'}, KeyState::Pressed);
  shortcuts->send({kCtrlAlt, 'f'}, KeyState::Released);
  shortcuts->send({platform::kModCtrl | platform::kModShift, 'i'}, KeyState::Pressed);
  using Sent = std::pair<std::string, std::string>;
  EXPECT_EQ(app->event_texts, (std::vector<Sent>{
                                  {"hotkey-triggered", R"({"action":"captureFull","state":"pressed"})"},
                                  {"hotkey-triggered", R"({"action":"captureFull","state":"released"})"},
                                  {"hotkey-triggered", R"({"action":"info","state":"pressed"})"},
                              }));
  EXPECT_EQ(log.text(),
            "debug: Hotkey pressed: captureFull (Ctrl+Alt+F)\n"
            "debug: Hotkey released: captureFull (Ctrl+Alt+F)\n"
            "debug: Hotkey pressed: info (Ctrl+Shift+I)\n");
}

TEST_F(Registration, ReregisteringAppliesTheNewBinding) {
  ASSERT_TRUE(register_hotkeys(*app, conflicts));
  put_settings(settings_with_hotkeys(R"("modeToggle":"Ctrl+Alt+M","info":"Ctrl+Alt+I","captureFull":"Ctrl+Shift+F9")"));
  auto reply = register_all_hotkeys(*app, conflicts);
  ASSERT_TRUE(reply);
  EXPECT_EQ(nlohmann::json::parse(*reply)[1], "\u2713 captureFull: Ctrl+Shift+F9");
  // The count stays at kActionCount because the old set is dropped before the new one is
  // registered.
  EXPECT_EQ(shortcuts->registered(), settings::kActionCount);
  // 0xffc6 is F9, eight above F1 at 0xffbe.
  shortcuts->send({platform::kModCtrl | platform::kModShift, 0xffc6}, KeyState::Pressed);
  ASSERT_EQ(app->event_texts.size(), 1u);
  EXPECT_EQ(app->event_texts[0].second, R"({"action":"captureFull","state":"pressed"})");
}

// The fake's mutex covers single calls only, so a whole run has to be serialised by the
// registration code. If one thread unregistered while the other had, say, three handlers in place,
// `interleaved` would be set.
TEST_F(Registration, RunsFromTwoThreadsNeverInterleave) {
  auto runs = [&] {
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(register_hotkeys(*app, conflicts));
  };
  std::thread a(runs), b(runs);
  a.join();
  b.join();
  EXPECT_FALSE(shortcuts->interleaved);
  EXPECT_EQ(shortcuts->registered(), settings::kActionCount);
}

TEST_F(Registration, StartupSendsResultsThenConflicts) {
  struct Case {
    std::string name;
    std::vector<KeyCombination> taken;
    std::optional<std::string> settings_text;
    bool poisoned;
    std::vector<std::string> events;
    bool focus_only = false;
  };
  // Results come first, then the focus notice, then conflicts. A poisoned list yields no conflicts
  // event even though a combination is taken, and unreadable settings end the run after the
  // results, so the focus notice is missing there too.
  const Case cases[] = {
      {"all free", {}, std::nullopt, false, {"hotkey-registration-results"}},
      {"one taken", {{kCtrlAlt, 'w'}}, std::nullopt, false, {"hotkey-registration-results", "hotkey-conflicts"}},
      {"broken lock", {{kCtrlAlt, 'w'}}, std::nullopt, true, {"hotkey-registration-results"}},
      {"unreadable settings", {}, "[]", false, {"hotkey-registration-results"}},
      {"only while focused", {}, std::nullopt, false, {"hotkey-registration-results", "hotkeys-need-focus"}, true},
      {"only while focused, one taken",
       {{kCtrlAlt, 'w'}},
       std::nullopt,
       false,
       {"hotkey-registration-results", "hotkeys-need-focus", "hotkey-conflicts"},
       true},
      {"only while focused, unreadable settings", {}, "[]", false, {"hotkey-registration-results"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases run inside one test, so SetUp doesn't clear between them; without this, the "[]"
    // settings would carry over into the next case.
    fs::remove_all(kBase);
    if (c.settings_text) put_settings(*c.settings_text);
    auto local_app = std::make_shared<testing::FakeApp>();
    auto local = std::make_shared<FakeShortcuts>();
    local->taken = c.taken;
    local->wide = !c.focus_only;
    local_app->state().manage<platform::GlobalShortcuts>(local);
    ConflictList list;
    list.poisoned = c.poisoned;
    run_startup_registration(*local_app, list);
    std::vector<std::string> names;
    for (auto& [name, payload] : local_app->event_texts) names.push_back(name);
    EXPECT_EQ(names, c.events);
    if (c.settings_text) {
      // The error is sent as an array of one string, so the page gets an array either way. The
      // expected text comes from loading the same bad file again.
      EXPECT_EQ(local_app->event_texts[0].second,
                nlohmann::json::array({"ERROR: " + settings::load_settings().error()}).dump());
      EXPECT_EQ(local->unregisters, 0);
    } else {
      // Refused bindings have a line as well, so the count is the same with or without a taken
      // combination.
      EXPECT_EQ(nlohmann::json::parse(local_app->event_texts[0].second).size(), settings::kActionCount);
    }
    if (c.events.back() == "hotkey-conflicts") {
      auto conflicts_sent = nlohmann::json::parse(local_app->event_texts.back().second);
      ASSERT_EQ(conflicts_sent.size(), 1u);
      EXPECT_EQ(conflicts_sent[0]["hotkey"], "Ctrl+Alt+W");
      EXPECT_EQ(conflicts_sent[0]["action"], "captureWindow");
      EXPECT_TRUE(conflicts_sent[0]["timestamp"].is_string());
      EXPECT_EQ(list.entries.size(), 1u);  // reported, not consumed
    }
  }
}

}  // namespace
}  // namespace tindrel::hotkeys
