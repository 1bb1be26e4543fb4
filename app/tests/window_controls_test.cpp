// GCC 12 at -O2 sees an uninitialised string inside an empty std::optional<Monitor>.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/log.hpp"
#include "settings/json_form.hpp"
#include "support/log_capture.hpp"
#include "support/scripted_window.hpp"
#include "window/capabilities.hpp"
#include "window/commands.hpp"
#include "window/screenshot_mode.hpp"

namespace tindrel::window {
namespace {

namespace fs = std::filesystem;
using testing::monitor;
using testing::ScriptedWindow;

// Runs while the file's globals are set up, before any test, so settings are looked up under a
// temporary directory and not in the user's own configuration. The process id keeps runs at the
// same time apart.
const fs::path kBase = [] {
  auto base = fs::temp_directory_path() / fmt::format("tindrel-window-controls-{}", ::getpid());
  ::setenv("XDG_CONFIG_HOME", base.c_str(), 1);
  ::unsetenv("TDRL_SCREENSHOT_MODE");
  return base;
}();
// Built from kBase, which has to stay defined above it: globals of one file are initialised in the
// order they are written.
const fs::path kFile = kBase / "tindrel" / "tindrel-ai" / "config" / "settings.json";

void put_settings(const std::string& text) {
  // The fixture removes the whole tree, so the directories have to be made again before each
  // write.
  fs::create_directories(kFile.parent_path());
  std::ofstream(kFile, std::ios::trunc) << text;
}

// The default document with the given members of its ui part.
std::string with_ui(const nlohmann::json& ui) {
  // Going through the written form gives a complete document, and each given member then replaces
  // its default or is added. ordered_json keeps the members in their written order.
  auto doc = nlohmann::ordered_json::parse(settings::write_pretty(settings::default_settings()));
  for (const auto& [k, v] : ui.items()) doc["ui"][k] = v;
  return doc.dump();
}

using Records = testing::LogCapture;

// Starts each test without a settings file, which stands for the defaults, and removes what the
// test wrote.
class WindowControls : public ::testing::Test {
 protected:
  void SetUp() override { fs::remove_all(kBase); }
  void TearDown() override { fs::remove_all(kBase); }
};

TEST(Opacity, ShortestDigitsOfEachStep) {
  // The values are those of 1 - step * 0.1 in doubles, rounding included: 6 * 0.1 is
  // 0.6000000000000001, which leaves 0.3999999999999999, while 1 - 6 / 10.0 would print 0.4. Steps
  // above 10 are not clamped, so 255 gives -24.5.
  const std::pair<int, const char*> cases[] = {
      {0, "1.0"},
      {5, "0.5"},
      {6, "0.3999999999999999"},
      {7, "0.29999999999999993"},
      {9, "0.09999999999999998"},
      {10, "0.0"},
      {11, "-0.10000000000000009"},
      {255, "-24.5"},
  };
  ScriptedWindow w;
  for (auto [step, text] : cases) {
    EXPECT_EQ(*set_window_transparency(w, static_cast<std::uint8_t>(step)), text) << step;
  }
  // The command only works out the number for the page; the window itself is not asked to do
  // anything.
  EXPECT_TRUE(w.calls.empty());
}

// What the page is told, from the session's facts: the session's kind, the backend the window
// opened and the window manager's word on keeping windows above.
TEST(PlatformCapabilities, TellTheSessionAndTheBackendApart) {
  using platform::WindowBackend;
  struct Case {
    const char* what;
    platform::SessionFacts session;
    WindowBackend backend;
    // The window manager's word, or nullopt if it gave none. With the X11 backend nullopt counts
    // as support, and only an explicit false denies it; with the Wayland backend the expected
    // answer is false.
    std::optional<bool> keeps_above;
    const char* reply;
  };
  const auto x11 = [](std::optional<std::string> desktop) {
    platform::SessionFacts f;
    f.session_type = "x11";
    f.x_display = ":0";
    f.current_desktop = std::move(desktop);
    return f;
  };
  const auto wayland = [](std::optional<std::string> desktop) {
    platform::SessionFacts f;
    f.session_type = "wayland";
    f.wayland_display = "wayland-0";
    f.x_display = ":0";
    f.current_desktop = std::move(desktop);
    return f;
  };
  // Both names are set but empty, and the reply must equal the one for a session with no facts at
  // all.
  platform::SessionFacts empty_names;
  empty_names.wayland_display = "";
  empty_names.current_desktop = "";
  // The desktop's name is missing from the first source, so the reply has to fall back to
  // `session_desktop`.
  platform::SessionFacts session_desktop_only = x11(std::nullopt);
  session_desktop_only.session_desktop = "openbox";
  platform::SessionFacts type_only;
  type_only.session_type = "wayland";
  type_only.x_display = ":0";
  // Without an X display, switching back to XWayland would be no help, so this case expects KDE's
  // own way to keep a window above.
  platform::SessionFacts native_without_x = wayland("KDE");
  native_without_x.x_display.reset();
  // Has an X display but a desktop without a hint of its own, so the advice is to turn the native
  // backend off.
  platform::SessionFacts native_no_hint = wayland("weston");
  // A workaround is expected only where support is false and the session is Wayland: sway gets
  // one, while LXQt on X11 has false with a null workaround.
  const Case cases[] = {
      {"nothing known",
       {},
       WindowBackend::Unknown,
       std::nullopt,
       R"({"supportsAlwaysOnTop":true,"displayServer":"x11","desktop":"Linux","alwaysOnTopWorkaround":null,)"
       R"("waylandAvailable":false,"currentBackend":"x11"})"},
      {"empty names count as none", empty_names, WindowBackend::X11, std::nullopt,
       R"({"supportsAlwaysOnTop":true,"displayServer":"x11","desktop":"Linux","alwaysOnTopWorkaround":null,)"
       R"("waylandAvailable":false,"currentBackend":"x11"})"},
      {"X11 with a manager that keeps windows above", x11("XFCE"), WindowBackend::X11, true,
       R"({"supportsAlwaysOnTop":true,"displayServer":"x11","desktop":"XFCE","alwaysOnTopWorkaround":null,)"
       R"("waylandAvailable":false,"currentBackend":"x11"})"},
      {"X11 desktop named by the session only", session_desktop_only, WindowBackend::X11, true,
       R"({"supportsAlwaysOnTop":true,"displayServer":"x11","desktop":"openbox","alwaysOnTopWorkaround":null,)"
       R"("waylandAvailable":false,"currentBackend":"x11"})"},
      {"X11 with a manager that does not", x11("LXQt"), WindowBackend::X11, false,
       R"({"supportsAlwaysOnTop":false,"displayServer":"x11","desktop":"LXQt","alwaysOnTopWorkaround":null,)"
       R"("waylandAvailable":false,"currentBackend":"x11"})"},
      {"GNOME through XWayland", wayland("ubuntu:GNOME"), WindowBackend::X11, true,
       R"({"supportsAlwaysOnTop":true,"displayServer":"wayland","desktop":"ubuntu:GNOME",)"
       R"("alwaysOnTopWorkaround":null,"waylandAvailable":true,"currentBackend":"xwayland"})"},
      {"sway through XWayland: its manager has no above", wayland("sway"), WindowBackend::X11, false,
       R"({"supportsAlwaysOnTop":false,"displayServer":"wayland","desktop":"sway",)"
       R"("alwaysOnTopWorkaround":"Make the window floating: floating windows stay above tiled ones",)"
       R"("waylandAvailable":true,"currentBackend":"xwayland"})"},
      {"a Wayland session known by its type only", type_only, WindowBackend::X11, std::nullopt,
       R"({"supportsAlwaysOnTop":true,"displayServer":"wayland","desktop":"Linux","alwaysOnTopWorkaround":null,)"
       R"("waylandAvailable":true,"currentBackend":"xwayland"})"},
      {"native on GNOME", wayland("GNOME"), WindowBackend::Wayland, std::nullopt,
       R"({"supportsAlwaysOnTop":false,"displayServer":"wayland","desktop":"GNOME",)"
       R"("alwaysOnTopWorkaround":"Press Alt+Space and choose \"Always on Top\"","waylandAvailable":true,)"
       R"("currentBackend":"wayland"})"},
      {"native on KDE without XWayland", native_without_x, WindowBackend::Wayland, std::nullopt,
       R"({"supportsAlwaysOnTop":false,"displayServer":"wayland","desktop":"KDE",)"
       R"("alwaysOnTopWorkaround":"Press Alt+F3 and choose More Actions → Keep Above Others",)"
       R"("waylandAvailable":true,"currentBackend":"wayland"})"},
      {"native elsewhere: back to XWayland", native_no_hint, WindowBackend::Wayland, std::nullopt,
       R"({"supportsAlwaysOnTop":false,"displayServer":"wayland","desktop":"weston",)"
       R"("alwaysOnTopWorkaround":"Turn off \"Use native Wayland window backend\" in Settings → Advanced",)"
       R"("waylandAvailable":true,"currentBackend":"wayland"})"},
  };
  for (const auto& c : cases) {
    // The whole text is compared, so the order of the members counts as well as their values.
    EXPECT_EQ(platform_capabilities(CapabilityFacts{c.session, c.backend, c.keeps_above}).dump(), c.reply) << c.what;
  }
}

TEST(ScreenshotMode, OnlyOneOrTrueInAnyCase) {
  // The whole value has to match: blanks are not trimmed, and "tru" and "truee" both fail. An
  // unset variable, given as nullopt, is off.
  const std::pair<std::optional<std::string_view>, bool> cases[] = {
      {"1", true},           {"true", true},   {"TRUE", true}, {"tRuE", true},
      {std::nullopt, false}, {"", false},      {"0", false},   {"2", false},
      {"yes", false},        {" 1", false},    {"1 ", false},  {"true ", false},
      {" true", false},      {"truee", false}, {"tru", false}, {"\xC3\xA4rue", false},
  };
  for (auto [value, on] : cases) EXPECT_EQ(screenshot_mode_from(value), on) << value.value_or("(unset)");
}

TEST(CaptureExclusion, ExclusionIsRefusedOnX11AndCapturableSucceeds) {
  ScriptedWindow w;
  {
    // The inner block ends this capture before the next one starts, so the records of the two
    // halves do not mix.
    Records records;
    EXPECT_EQ(set_windows_anti_capture(w, true).error(), "capture exclusion is not supported on X11");
    EXPECT_EQ(records.text(), "") << "the failure is the caller's to report";
  }
  Records records;
  EXPECT_EQ(*set_windows_anti_capture(w, false), "null");
  // The second call must log and succeed just like the first: asking for a state that already
  // holds is not skipped.
  EXPECT_EQ(*set_windows_anti_capture(w, false), "null");
  EXPECT_EQ(records.text(), "debug: Windows anti-capture disabled\ndebug: Windows anti-capture disabled\n");
  w.failing = {"native_handle"};
  // The handle is needed even to allow capture, so a window without one turns the otherwise
  // successful call into a failure.
  EXPECT_EQ(set_windows_anti_capture(w, false).error(), "Failed to get window handle: the window has no X11 window");
}

TEST(AlwaysOnTop, ChangesTheWindowOrFailsWithTheFrameworksText) {
  ScriptedWindow w;
  EXPECT_EQ(*set_always_on_top(w, false), "null");
  EXPECT_EQ(w.calls, std::vector<std::string>{"on_top false"});
  w.failing = {"on_top"};
  // The window's own error text is kept behind a prefix that names the operation.
  EXPECT_EQ(set_always_on_top(w, true).error(), "Failed to set always on top: posting failed");
}

TEST_F(WindowControls, ApplyWindowSettingsRestoresThenStacksAndReplies) {
  ScriptedWindow w;
  w.current = monitor(1920, 1080);
  // No settings file exists yet. On the 1920 by 1080 monitor the size comes to 480, a quarter of
  // the width, by 756, 70 % of the height; no position is set. The second value of the reply is
  // the opacity of step 7.
  EXPECT_EQ(*apply_window_settings(w), "[true,0.29999999999999993]");  // defaults
  EXPECT_EQ(w.calls, (std::vector<std::string>{"size 480 756", "on_top true"}));

  put_settings(with_ui({{"alwaysOnTop", false},
                        {"currentTransparency", 0},
                        {"windowX", 10},
                        {"windowY", 20},
                        {"windowWidth", 500},
                        {"windowHeight", 900}}));
  // ScriptedWindow appends to `calls`, so the list is emptied before the second round.
  w.calls.clear();
  EXPECT_EQ(*apply_window_settings(w), "[false,1.0]");
  // Position and size come before the stacking, and the saved size is used as it stands.
  EXPECT_EQ(w.calls, (std::vector<std::string>{"position 10 20", "size 500 900", "on_top false"}));
}

TEST_F(WindowControls, ApplyWindowSettingsFailuresChangeNothingAfterThem) {
  ScriptedWindow w;
  put_settings("{oops");
  auto parse = apply_window_settings(w);
  ASSERT_FALSE(parse);
  EXPECT_TRUE(parse.error().starts_with("Failed to parse settings: ")) << parse.error();
  // Settings are parsed before the window is touched, so a broken file leaves it as it was.
  EXPECT_TRUE(w.calls.empty());

  put_settings(with_ui({}));
  w.failing = {"size"};
  EXPECT_EQ(apply_window_settings(w).error(), "Failed to set window size: posting failed");
  // A refused call leaves no entry, and the missing "on_top" shows that the work stopped at the
  // size.
  EXPECT_TRUE(w.calls.empty());
  w.failing = {"on_top"};
  EXPECT_EQ(apply_window_settings(w).error(), "Failed to set always on top: posting failed");
  // The size was already applied when the stacking failed, and it is not undone. `current` is not
  // set in this test, so the size differs from the 480 by 756 above.
  EXPECT_EQ(w.calls, std::vector<std::string>{"size 320 1008"});
}

TEST_F(WindowControls, BringToFocusEndsInTheSavedStacking) {
  // `settings` is the file's text, or nullopt for no file. `calls` holds what took effect: a
  // refused operation is left out.
  struct Case {
    const char* name;
    std::optional<std::string> settings;
    std::set<std::string> failing;
    std::optional<std::string> error;
    std::vector<std::string> calls;
  };
  // The window is first put on top, then unminimized and focused, and lowered again only if the
  // settings could be read and say false. Stacking errors are swallowed, while a failed unminimize
  // or focus ends the command and leaves the window on top.
  const Case cases[] = {
      {"on top saved", with_ui({{"alwaysOnTop", true}}), {}, std::nullopt, {"on_top true", "unminimize", "focus"}},
      {"not on top saved",
       with_ui({{"alwaysOnTop", false}}),
       {},
       std::nullopt,
       {"on_top true", "unminimize", "focus", "on_top false"}},
      {"unreadable settings stay on top", "{oops", {}, std::nullopt, {"on_top true", "unminimize", "focus"}},
      {"stacking failures are ignored",
       with_ui({{"alwaysOnTop", false}}),
       {"on_top"},
       std::nullopt,
       {"unminimize", "focus"}},
      {"unminimize fails", std::nullopt, {"unminimize"}, "Failed to unminimize: posting failed", {"on_top true"}},
      {"focus fails", std::nullopt, {"focus"}, "Failed to set focus: posting failed", {"on_top true", "unminimize"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole test, not for each case, so the previous case's settings file
    // has to be removed here.
    fs::remove_all(kBase);
    if (c.settings) put_settings(*c.settings);
    ScriptedWindow w;
    w.failing = c.failing;
    auto r = bring_to_focus(w);
    if (c.error) {
      EXPECT_EQ(r.error(), *c.error);
    } else {
      EXPECT_EQ(*r, "null");
    }
    EXPECT_EQ(w.calls, c.calls);
  }
}

}  // namespace
}  // namespace tindrel::window
