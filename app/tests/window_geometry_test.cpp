/*
 * Checks how a saved window position and size are judged, restored and stored. The sizing helpers
 * run through tables of inputs and expected results. restore_window_geometry drives a
 * ScriptedWindow, whose calls list shows what was applied and whose failing set makes chosen
 * operations fail. The save tests use a real settings file, so a namespace-level initialiser
 * points the configuration folder at a temporary one before the test bodies run.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "settings/json_form.hpp"
#include "settings/store.hpp"
#include "support/log_capture.hpp"
#include "support/scripted_window.hpp"
#include "window/geometry.hpp"

namespace tindrel::window {
namespace {

namespace fs = std::filesystem;
using testing::monitor;
using testing::ScriptedWindow;

// Setting XDG_CONFIG_HOME is a side effect of this initialiser, which keeps the tests off the
// user's own settings. The process id in the name keeps parallel runs apart.
const fs::path kBase = [] {
  auto base = fs::temp_directory_path() / fmt::format("tindrel-window-geometry-{}", ::getpid());
  ::setenv("XDG_CONFIG_HOME", base.c_str(), 1);
  return base;
}();
// Must stay below kBase, because namespace-level objects in one file are initialised from top to
// bottom.
const fs::path kFile = kBase / "tindrel" / "tindrel-ai" / "config" / "settings.json";

using Records = testing::LogCapture;

TEST(GeometryRejection, SizeLimitsComeBeforeThePosition) {
  struct Case {
    std::int32_t x, y;
    std::uint32_t w, h;
    std::optional<std::string> warning;
  };
  // The limits themselves pass, and one step beyond is rejected. The last two rows break several
  // rules at once to fix the order: 100x100 at x 20000 is reported as too small, and 9000x100 as
  // too large although its height is also too small.
  const Case cases[] = {
      {0, 0, 7680, 4320, std::nullopt},
      {-10000, 10000, 200, 300, std::nullopt},
      {0, 0, 7681, 900, "Ignoring corrupted window geometry: 7681x900 (max allowed: 7680x4320)"},
      {0, 0, 900, 4321, "Ignoring corrupted window geometry: 900x4321 (max allowed: 7680x4320)"},
      {0, 0, 199, 900, "Ignoring too-small window geometry: 199x900 (min allowed: 200x300)"},
      {0, 0, 400, 299, "Ignoring too-small window geometry: 400x299 (min allowed: 200x300)"},
      {-10001, 0, 400, 900, "Ignoring out-of-bounds window position: (-10001, 0)"},
      {0, 10001, 400, 900, "Ignoring out-of-bounds window position: (0, 10001)"},
      {20000, 0, 100, 100, "Ignoring too-small window geometry: 100x100 (min allowed: 200x300)"},
      {20000, 0, 9000, 100, "Ignoring corrupted window geometry: 9000x100 (max allowed: 7680x4320)"},
  };
  for (const auto& c : cases) EXPECT_EQ(geometry_rejection(c.x, c.y, c.w, c.h), c.warning) << c.w << "x" << c.h;
}

TEST(ScreenSizes, LogicalFirstLaunchAndFitted) {
  // The fraction is cut off: 2560 / 1.5 = 1706.67 gives 1706, and 1600 / 1.5 = 1066.67 gives 1066.
  EXPECT_EQ(logical_size(monitor(2560, 1600, 1.5)), (LogicalSize{1706, 1066}));
  EXPECT_EQ(logical_size(monitor(3840, 2160, 2.0)), (LogicalSize{1920, 1080}));

  struct Launch {
    LogicalSize screen, size;
  };
  // A quarter of the width and seven tenths of the height, but at least 300x400: a 1000x500 screen
  // would give 250x350, so both sides are raised.
  const Launch launches[] = {
      {{1920, 1080}, {480, 756}},  {{1282, 1080}, {321, 756}},  // 320.5 rounds up
      {{1280, 1440}, {320, 1008}},                              // 0.7 × 1440 is just under 1008 in binary
      {{1000, 500}, {300, 400}},   {{0, 0}, {300, 400}},
  };
  for (const auto& l : launches) EXPECT_EQ(first_launch_size(l.screen), l.size) << l.screen.width;

  struct Fit {
    LogicalSize saved, screen, size;
  };
  // Width and height are handled separately, first cut to the screen and then raised to 300x400. A
  // saved 250x350 passes geometry_rejection and is still raised here.
  const Fit fits[] = {
      {{500, 900}, {1920, 1080}, {500, 900}},
      {{500, 1200}, {1920, 1080}, {500, 1080}},
      {{250, 350}, {1920, 1080}, {300, 400}},
      {{500, 700}, {400, 300}, {400, 400}},  // the smallest size wins over a tiny screen
      {{500, 700}, {200, 200}, {300, 400}},
  };
  for (const auto& f : fits) EXPECT_EQ(fitted_size(f.saved, f.screen), f.size) << f.saved.width;
}

settings::UiSettings ui_with(std::optional<std::int32_t> x, std::optional<std::int32_t> y,
                             std::optional<std::uint32_t> w, std::optional<std::uint32_t> h) {
  settings::UiSettings ui;
  ui.windowX = x, ui.windowY = y, ui.windowWidth = w, ui.windowHeight = h;
  return ui;
}

TEST(RestoreWindowGeometry, PlacesAndSizesFromTheSettings) {
  struct Case {
    const char* name;
    settings::UiSettings ui;
    std::vector<std::string> calls;
  };
  // Position and size count only as complete pairs. A lone width or x is ignored and the
  // first-launch size is used, while a position out of range is dropped without losing the saved
  // size.
  const Case cases[] = {
      {"saved", ui_with(40, -20, 500, 900), {"position 40 -20", "size 500 900"}},
      {"saved too high for the screen", ui_with(0, 0, 500, 1200), {"position 0 0", "size 500 1080"}},
      {"position out of range", ui_with(20000, 0, 500, 900), {"size 500 900"}},
      {"only a width", ui_with(std::nullopt, std::nullopt, 500, std::nullopt), {"size 480 756"}},
      {"only x", ui_with(5, std::nullopt, std::nullopt, std::nullopt), {"size 480 756"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedWindow w;
    w.current = monitor(1920, 1080);
    ASSERT_TRUE(restore_window_geometry(w, c.ui, GeometryMode::Stop));
    EXPECT_EQ(w.calls, c.calls);
  }
}

TEST(RestoreWindowGeometry, ScreenFromTheWindowsDisplayThenThePrimaryThenAssumed) {
  ScriptedWindow w;
  w.current = std::nullopt;
  w.primary = monitor(2560, 1600, 1.5);
  ASSERT_TRUE(restore_window_geometry(w, {}, GeometryMode::Stop));
  EXPECT_EQ(w.calls.back(), "size 427 746");  // 1706 × 0.25 = 426.5, 1066 × 0.7 = 746.2
  // Now the queries fail instead of reporting no display. Even Stop mode accepts that and assumes
  // a screen; 320x1008 is the first-launch size of a 1280x1440 one.
  w.failing = {"current_monitor", "primary_monitor"};
  ASSERT_TRUE(restore_window_geometry(w, {}, GeometryMode::Stop));
  EXPECT_EQ(w.calls.back(), "size 320 1008");
}

TEST(RestoreWindowGeometry, StopModeEndsAtTheFirstFailureContinueModeWarns) {
  ScriptedWindow w;
  w.current = monitor(1920, 1080);
  w.failing = {"position"};
  EXPECT_EQ(restore_window_geometry(w, ui_with(1, 2, 500, 900), GeometryMode::Stop).error(),
            "Failed to set window position: posting failed");
  // The position is set before the size, so Stop mode returns without trying the size.
  EXPECT_TRUE(w.calls.empty());

  Records records;
  w.failing = {"position", "size"};
  // Continue mode turns both failures into warnings and still reports success, so a failed
  // position does not keep the size from being tried.
  EXPECT_TRUE(restore_window_geometry(w, ui_with(1, 2, 500, 900), GeometryMode::Continue));
  EXPECT_EQ(records.text(),
            "warning: Pre-show set_position failed: posting failed\n"
            "warning: Pre-show set_size failed: posting failed\n");
  w.failing = {"size"};
  EXPECT_EQ(restore_window_geometry(w, ui_with(1, 2, 500, 900), GeometryMode::Stop).error(),
            "Failed to set window size: posting failed");
}

TEST(RestoreWindowGeometry, RecordsOnlyInStopMode) {
  ScriptedWindow w;
  w.current = monitor(1920, 1080);
  {
    // The inner scope ends this capture before the second one starts, so the two modes' records
    // stay apart.
    Records records;
    ASSERT_TRUE(restore_window_geometry(w, ui_with(20000, 0, std::nullopt, std::nullopt), GeometryMode::Stop));
    EXPECT_EQ(records.text(),
              "warning: Skipping invalid saved position: (20000, 0)\n"
              "debug: First launch: sizing window to 480x756 (screen: 1920x1080)\n");
  }
  Records records;
  ASSERT_TRUE(restore_window_geometry(w, ui_with(20000, 0, std::nullopt, std::nullopt), GeometryMode::Continue));
  EXPECT_EQ(records.text(), "");
}

class SaveGeometry : public ::testing::Test {
 protected:
  void SetUp() override { fs::remove_all(kBase); }
  void TearDown() override { fs::remove_all(kBase); }
  // Parses the file itself instead of going through load_settings, so the checks see what was
  // really written.
  static nlohmann::json ui_part() {
    std::ifstream in(kFile);
    return nlohmann::json::parse(in)["ui"];
  }
};

TEST_F(SaveGeometry, StoresAllFourAndKeepsTheRest) {
  // Creates a complete settings file first; without it there would be no earlier values to keep.
  ASSERT_TRUE(settings::save_settings(*settings::load_settings()));
  EXPECT_EQ(*save_window_geometry(-10000, 10000, 7680, 4320), "null");
  auto ui = ui_part();
  EXPECT_EQ(ui["windowX"], -10000);
  EXPECT_EQ(ui["windowY"], 10000);
  EXPECT_EQ(ui["windowWidth"], 7680);
  EXPECT_EQ(ui["windowHeight"], 4320);
  EXPECT_EQ(ui["currentTransparency"], 7);
}

TEST_F(SaveGeometry, RejectedGeometryRepliesNullAndWritesNothing) {
  Records records;
  EXPECT_EQ(*save_window_geometry(0, 0, 199, 900), "null");
  EXPECT_EQ(*save_window_geometry(-10001, 0, 400, 900), "null");
  // A rejected geometry is no error for the caller, so the missing file is what shows that nothing
  // was saved.
  EXPECT_FALSE(fs::exists(kFile));
  EXPECT_EQ(records.text(),
            "warning: Ignoring too-small window geometry: 199x900 (min allowed: 200x300)\n"
            "warning: Ignoring out-of-bounds window position: (-10001, 0)\n");
}

TEST_F(SaveGeometry, ReadAndValidationFailuresReachTheCaller) {
  fs::create_directories(kFile.parent_path());
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next call reads it.
  std::ofstream(kFile) << "{not json";
  auto broken = save_window_geometry(0, 0, 400, 900);
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("Failed to parse settings: ")) << broken.error();

  // Starting from the defaults leaves the temperature as the only change, so it alone can cause
  // the validation failure.
  auto doc = nlohmann::ordered_json::parse(settings::write_pretty(settings::default_settings()));
  doc["llm"]["temperature"] = 7.5;
  std::ofstream(kFile, std::ios::trunc) << doc.dump(2);
  auto invalid = save_window_geometry(0, 0, 400, 900);
  ASSERT_FALSE(invalid);
  EXPECT_TRUE(invalid.error().starts_with("Settings validation failed:\n")) << invalid.error();
  // The position is still unset in the file: the failed save did not write its 0.
  EXPECT_TRUE(ui_part()["windowX"].is_null());
}

}  // namespace
}  // namespace tindrel::window
