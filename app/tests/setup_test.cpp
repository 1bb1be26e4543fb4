/*
 * Runs setup_app against a fake app and window, with the settings folder, scheme registration
 * files and program path pointed at places of the test. It checks the files written, the log
 * lines, the window's background and visibility, and the events the hotkey task emits. Window
 * reveal and hotkey registration happen some time after setup_app returns, so the tests poll for
 * them and read the events under the app's mutex. The last test drives the window safety net
 * directly, without setup.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app_shell/setup.hpp"
#include "core/log.hpp"
#include "hotkeys/events.hpp"
#include "hotkeys/registration.hpp"
#include "support/fake_app.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace tindrel::app_shell {
namespace {

namespace fs = std::filesystem;

// Runs while globals are initialised, so the variable is set before the first test reads it. The
// process id keeps test processes running side by side out of each other's folders.
const fs::path kBase = [] {
  auto base = fs::temp_directory_path() / fmt::format("tindrel-setup-{}", ::getpid());
  ::setenv("XDG_CONFIG_HOME", (base / "settings-config").c_str(), 1);
  return base;
}();
// Built from kBase, so it has to stay below it: globals of one source file are initialised from
// top to bottom.
const fs::path kSettingsDir = kBase / "settings-config" / "tindrel" / "tindrel-ai" / "config";

using testing::LogCapture;

// A window that may be created with an alpha visual, as a composited desktop gives it.
class LayeredWindow : public testing::FakeWindow {
 public:
  desktop::Result<bool> has_alpha_visual() override { return alpha; }
  // Clears the flag as well as counting, so a later query sees a plain window and a second strip
  // would show up as two drops.
  desktop::Result<void> drop_alpha_visual() override {
    alpha = false;
    ++drops;
    return {};
  }
  desktop::Result<bool> prefers_dark_appearance() override { return dark; }
  bool alpha = false;
  bool dark = false;
  int drops = 0;
};

// Alpha is compared too: the right colour with the wrong opacity is a mismatch.
bool same(desktop::Rgba a, desktop::Rgba b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Polls for up to two minutes: a bound that only turns a hang into a failure.
template <class Probe>
bool eventually(Probe probe) {
  // 12,000 rounds of 10 ms make 120 s. The probe runs before the first sleep, so a condition that
  // already holds costs no wait.
  for (int i = 0; i < 12'000; ++i) {
    if (probe()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Gives each test a new app, window and environment, but one folder shared by all of them, hence
// the removal both before and after.
class Setup : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(kBase);
    app->window = window;
    // Replaces the "unset" errors the environment starts with, so registration writes below the
    // test folder.
    env.scheme_places = platform::SchemeRegistrationPlaces{kBase / "data" / "applications" / "h.desktop",
                                                           kBase / "config" / "mimeapps.list"};
    env.program = fs::path("/opt/tindrel/tindrel_app");
    // Short, so that tests waiting for the window to appear do not wait long.
    env.safety_net_delay = std::chrono::milliseconds(50);
  }
  void TearDown() override { fs::remove_all(kBase); }

  size_t events_named(std::string_view name) {
    // Events are also added by the hotkey task while a test polls, so the list must not be read
    // without the lock.
    std::lock_guard lock(app->mutex);
    return static_cast<size_t>(
        std::count_if(app->events.begin(), app->events.end(), [&](auto& e) { return e.first == name; }));
  }

  std::shared_ptr<testing::FakeApp> app = std::make_shared<testing::FakeApp>();
  std::shared_ptr<LayeredWindow> window = std::make_shared<LayeredWindow>();
  SetupEnvironment env{
      false, {"tindrel"}, std::unexpected(std::string("unset")), std::unexpected(std::string("unset"))};
};

TEST_F(Setup, RegistersTheSchemeOnceAndAgainIdempotently) {
  // The folder is not emptied between the rounds, so the second registers over the files of the
  // first. The list must still name h.desktop once, not twice.
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(setup_app(app, std::make_shared<hotkeys::ConflictList>(), env));
    EXPECT_EQ(testing::slurp(kBase / "config" / "mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/tindrel=h.desktop;\n");
    auto entry = testing::slurp(kBase / "data" / "applications" / "h.desktop");
    // In a desktop entry %u stands for a single URL; without it the program would start but not
    // receive the link.
    EXPECT_NE(entry.find("Exec=/opt/tindrel/tindrel_app %u\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=x-scheme-handler/tindrel;\n"), std::string::npos);
  }
}

TEST_F(Setup, AFailedSchemeRegistrationIsLoggedAndSetupGoesOn) {
  // Created before setup runs, so that it catches what setup logs.
  LogCapture log("tindrel_app_lib::shell");
  env.scheme_places = std::unexpected(std::string("no home folder to register the URL schemes in"));
  ASSERT_TRUE(setup_app(app, std::make_shared<hotkeys::ConflictList>(), env));
  EXPECT_NE(
      log.text().find("error: Failed to register deep link protocol: no home folder to register the URL schemes in\n"),
      std::string::npos)
      << log.text();
  // The window still appears, which shows that the failure did not cut setup short.
  EXPECT_TRUE(eventually([&] { return window->visible; }));
}

TEST_F(Setup, PreparesTheBackgroundForTheMode) {
  struct Case {
    bool screenshot_mode;
    bool alpha;
    bool dark;
    desktop::Rgba background;
    int drops;
    bool stripped_record;
  };
  // Outside screenshot mode the page's first colours, as its start-up picks them.
  const Case cases[] = {
      {false, true, false, {0xfa, 0xfa, 0xfa, 255}, 0, false},
      {false, true, true, {0x0d, 0x11, 0x17, 255}, 0, false},
      {true, true, true, kScreenshotBackground, 1, true},
      {true, false, false, kScreenshotBackground, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screenshot_mode ? (c.alpha ? "screenshot, layered" : "screenshot, plain")
                                   : (c.dark ? "dark" : "light"));
    auto local_app = std::make_shared<testing::FakeApp>();
    auto local_window = std::make_shared<LayeredWindow>();
    local_window->alpha = c.alpha;
    local_window->dark = c.dark;
    // A colour no case expects, so a background that setup left untouched fails the comparison.
    local_window->background = {1, 2, 3, 4};
    local_app->window = local_window;
    env.screenshot_mode = c.screenshot_mode;
    LogCapture log("tindrel_app_lib::shell");
    LogCapture window_log("tindrel_app_lib::window");
    ASSERT_TRUE(setup_app(local_app, std::make_shared<hotkeys::ConflictList>(), env));
    EXPECT_TRUE(same(local_window->background, c.background));
    EXPECT_EQ(local_window->drops, c.drops);
    // There are two similar records. This one is written only if an alpha visual was really
    // dropped; the next, with "stripping", announces the attempt and comes with every
    // screenshot-mode start. The last case has no alpha, so it gets the announcement but neither
    // the drop nor this record.
    EXPECT_EQ(log.text().find("Screenshot mode: stripped WS_EX_LAYERED from main window") != std::string::npos,
              c.stripped_record);
    EXPECT_EQ(log.text().find("info: Screenshot mode: stripping WS_EX_LAYERED for OBS capture\n") != std::string::npos,
              c.screenshot_mode);
    EXPECT_NE(window_log.text().find(fmt::format(
                  "info: Startup: screenshot_mode={}, windows_exclude_from_capture=true\n", c.screenshot_mode)),
              std::string::npos)
        << window_log.text();
    // Exclusion cannot be had on X11, and the record says so (this process is not in screenshot
    // mode, which would ask for none).
    EXPECT_NE(window_log.text().find("error: Failed to apply Windows anti-capture setting: capture exclusion is not "
                                     "supported on X11\n"),
              std::string::npos)
        << window_log.text();
  }
}

TEST_F(Setup, UnreadableSettingsSkipOnlyTheWindowSteps) {
  fs::create_directories(kSettingsDir);
  // The stream is a temporary, destroyed at the end of the statement, so the text is on disk
  // before setup reads it.
  std::ofstream(kSettingsDir / "settings.json") << "{broken";
  LogCapture log("tindrel_app_lib::window");
  ASSERT_TRUE(setup_app(app, std::make_shared<hotkeys::ConflictList>(), env));
  EXPECT_NE(log.text().find("error: Failed to read settings for startup geometry: Failed to parse settings: "),
            std::string::npos)
      << log.text();
  // This record belongs to the skipped window steps, so its absence shows they did not run. The
  // two waits below show that the reveal and the hotkey task did.
  EXPECT_EQ(log.text().find("Startup: screenshot_mode="), std::string::npos);
  EXPECT_TRUE(eventually([&] { return window->visible; }));
  EXPECT_TRUE(eventually([&] { return events_named(hotkeys::kResultsEvent) == 1; }));
}

// Saves killed before their rename left their temporary files: the next start removes them
// and nothing else.
TEST_F(Setup, RemovesWhatInterruptedSavesLeft) {
  fs::create_directories(kSettingsDir);
  // The pattern is a dot, the target's name, ".tmp-" and six characters. For a target that itself
  // begins with a dot, as .credentials.salt does, that makes two dots in front.
  const std::vector<std::string> left{".settings.json.tmp-Ab12Cd", "..credentials.salt.tmp-Xy34Zw",
                                      "..credentials.enc.tmp-Qr56St"};
  // Near misses: the first lacks the leading dot, the second has a suffix of the wrong length, and
  // the last is a real target file whose loss would be serious.
  const std::vector<std::string> kept{"settings.json.tmp-Ab12Cd", "..credentials.salt.tmp-long-name", "notes.txt",
                                      ".credentials.salt"};
  for (const auto& name : left) std::ofstream(kSettingsDir / name) << "half";
  for (const auto& name : kept) std::ofstream(kSettingsDir / name) << "mine";
  ASSERT_TRUE(setup_app(app, std::make_shared<hotkeys::ConflictList>(), env));
  for (const auto& name : left) EXPECT_FALSE(fs::exists(kSettingsDir / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(kSettingsDir / name)) << name;
  EXPECT_TRUE(eventually([&] { return events_named(hotkeys::kResultsEvent) == 1; }));
}

TEST_F(Setup, WithoutAMainWindowOnlyTheHotkeyTaskStarts) {
  app->window = nullptr;
  ASSERT_TRUE(setup_app(app, std::make_shared<hotkeys::ConflictList>(), env));
  EXPECT_TRUE(eventually([&] { return events_named(hotkeys::kResultsEvent) == 1; }));
  // The fixture's window is no longer attached to the app, so nothing may have shown it.
  EXPECT_FALSE(window->visible);
}

// Judged by when the results were emitted, so a setup slower than the delay still passes.
TEST_F(Setup, HotkeysRegisterOnlyAfterTheStartupDelay) {
  // Taken before the call, so time spent inside setup counts towards the delay and can only
  // lengthen the measured span.
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(setup_app(app, std::make_shared<hotkeys::ConflictList>(), env));
  ASSERT_TRUE(eventually([&] { return events_named(hotkeys::kResultsEvent) == 1; }));
  // Taken only after the polling, because events_named locks the same mutex itself.
  std::lock_guard lock(app->mutex);
  auto at = std::find_if(app->events.begin(), app->events.end(),
                         [](auto& e) { return e.first == hotkeys::kResultsEvent; });
  // The times are kept in step with the events, so the position of the event finds its time. Only
  // a lower bound is checked; a slow machine may register later.
  EXPECT_GE(app->event_times[static_cast<size_t>(at - app->events.begin())] - start, hotkeys::kStartupDelay);
}

TEST(SafetyNet, ShowsTheWindowAndWarnsOnlyWhenItWasHidden) {
  // The net shows the window in both rounds, even if it is already visible; only the warning
  // depends on whether it was hidden.
  for (bool shown_by_page : {false, true}) {
    auto window = std::make_shared<testing::FakeWindow>();
    window->visible = shown_by_page;
    LogCapture log("tindrel_app_lib::shell");
    reveal_safety_net(window, std::chrono::milliseconds(20));
    // The net shows the window last, once it has warned or not.
    EXPECT_TRUE(eventually([&] { return window->shows == 1; }));
    EXPECT_TRUE(window->visible);
    // The text is fixed: it speaks of 6 s although the delay here is 20 ms.
    bool warned = log.text().find(
                      "warning: Window safety net fired \u2014 JS-driven reveal did not complete within 6 s\n") !=
                  std::string::npos;
    EXPECT_EQ(warned, !shown_by_page);
  }
}

}  // namespace
}  // namespace tindrel::app_shell
