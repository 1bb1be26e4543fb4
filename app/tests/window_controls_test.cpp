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
#include "window/commands.hpp"
#include "window/screenshot_mode.hpp"

namespace tindrel::window {
namespace {

namespace fs = std::filesystem;
using testing::monitor;
using testing::ScriptedWindow;

const fs::path kBase = [] {
  auto base = fs::temp_directory_path() / fmt::format("tindrel-window-controls-{}", ::getpid());
  ::setenv("XDG_CONFIG_HOME", base.c_str(), 1);
  ::unsetenv("TDRL_SCREENSHOT_MODE");
  return base;
}();
const fs::path kFile = kBase / "tindrel" / "tindrel-ai" / "config" / "settings.json";

void put_settings(const std::string& text) {
  fs::create_directories(kFile.parent_path());
  std::ofstream(kFile, std::ios::trunc) << text;
}

// The default document with the given members of its ui part.
std::string with_ui(const nlohmann::json& ui) {
  auto doc = nlohmann::ordered_json::parse(settings::write_pretty(settings::default_settings()));
  for (const auto& [k, v] : ui.items()) doc["ui"][k] = v;
  return doc.dump();
}

using Records = testing::LogCapture;

class WindowControls : public ::testing::Test {
 protected:
  void SetUp() override { fs::remove_all(kBase); }
  void TearDown() override { fs::remove_all(kBase); }
};

TEST(Opacity, ShortestDigitsOfEachStep) {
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
  EXPECT_TRUE(w.calls.empty());
}

TEST(PlatformCapabilities, HonestAboutX11) {
  struct Case {
    SessionFacts facts;
    const char* reply;
  };
  const Case cases[] = {
      {{std::nullopt, std::nullopt},
       R"({"supportsAlwaysOnTop":true,"displayServer":"x11","desktop":"Linux","alwaysOnTopWorkaround":null,)"
       R"("waylandAvailable":false,"currentBackend":"x11"})"},
      {{"", ""},
       R"({"supportsAlwaysOnTop":true,"displayServer":"x11","desktop":"Linux","alwaysOnTopWorkaround":null,)"
       R"("waylandAvailable":false,"currentBackend":"x11"})"},
      {{"ubuntu:GNOME", "wayland-0"},
       R"({"supportsAlwaysOnTop":true,"displayServer":"x11","desktop":"ubuntu:GNOME","alwaysOnTopWorkaround":null,)"
       R"("waylandAvailable":true,"currentBackend":"x11"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform_capabilities(c.facts).dump(), c.reply);
}

TEST(ScreenshotMode, OnlyOneOrTrueInAnyCase) {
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
    Records records;
    EXPECT_EQ(set_windows_anti_capture(w, true).error(), "capture exclusion is not supported on X11");
    EXPECT_EQ(records.text(), "") << "the failure is the caller's to report";
  }
  Records records;
  EXPECT_EQ(*set_windows_anti_capture(w, false), "null");
  EXPECT_EQ(*set_windows_anti_capture(w, false), "null");
  EXPECT_EQ(records.text(), "debug: Windows anti-capture disabled\ndebug: Windows anti-capture disabled\n");
  w.failing = {"native_handle"};
  EXPECT_EQ(set_windows_anti_capture(w, false).error(), "Failed to get window handle: the window has no X11 window");
}

TEST(AlwaysOnTop, ChangesTheWindowOrFailsWithTheFrameworksText) {
  ScriptedWindow w;
  EXPECT_EQ(*set_always_on_top(w, false), "null");
  EXPECT_EQ(w.calls, std::vector<std::string>{"on_top false"});
  w.failing = {"on_top"};
  EXPECT_EQ(set_always_on_top(w, true).error(), "Failed to set always on top: posting failed");
}

TEST_F(WindowControls, ApplyWindowSettingsRestoresThenStacksAndReplies) {
  ScriptedWindow w;
  w.current = monitor(1920, 1080);
  EXPECT_EQ(*apply_window_settings(w), "[true,0.29999999999999993]");  // defaults
  EXPECT_EQ(w.calls, (std::vector<std::string>{"size 480 756", "on_top true"}));

  put_settings(with_ui({{"alwaysOnTop", false},
                        {"currentTransparency", 0},
                        {"windowX", 10},
                        {"windowY", 20},
                        {"windowWidth", 500},
                        {"windowHeight", 900}}));
  w.calls.clear();
  EXPECT_EQ(*apply_window_settings(w), "[false,1.0]");
  EXPECT_EQ(w.calls, (std::vector<std::string>{"position 10 20", "size 500 900", "on_top false"}));
}

TEST_F(WindowControls, ApplyWindowSettingsFailuresChangeNothingAfterThem) {
  ScriptedWindow w;
  put_settings("{oops");
  auto parse = apply_window_settings(w);
  ASSERT_FALSE(parse);
  EXPECT_TRUE(parse.error().starts_with("Failed to parse settings: ")) << parse.error();
  EXPECT_TRUE(w.calls.empty());

  put_settings(with_ui({}));
  w.failing = {"size"};
  EXPECT_EQ(apply_window_settings(w).error(), "Failed to set window size: posting failed");
  EXPECT_TRUE(w.calls.empty());
  w.failing = {"on_top"};
  EXPECT_EQ(apply_window_settings(w).error(), "Failed to set always on top: posting failed");
  EXPECT_EQ(w.calls, std::vector<std::string>{"size 320 1008"});
}

TEST_F(WindowControls, BringToFocusEndsInTheSavedStacking) {
  struct Case {
    const char* name;
    std::optional<std::string> settings;
    std::set<std::string> failing;
    std::optional<std::string> error;
    std::vector<std::string> calls;
  };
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
