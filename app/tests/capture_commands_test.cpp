/*
 * Runs the screen and window capture commands against an in-memory facility whose display list,
 * window list and window picture each test sets. Captured pixels carry their own coordinates and
 * the display's id, so after decoding the base64 PNG a test can tell which part of which display
 * came back. When the direct window capture fails, the command cuts the window out of a display
 * picture, and several tests follow that path. The last tests call the crop arithmetic and the PNG
 * encoder directly.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "capture/commands.hpp"
#include "capture/crop.hpp"
#include "capture/png_base64.hpp"
#include "core/base64.hpp"
#include "support/png_decode.hpp"

namespace tindrel::capture {
namespace {

using nlohmann::json;

// A picture whose every pixel says where it is: red = x, green = y, blue = a per-test tag.
platform::RgbaImage coordinate_image(std::uint32_t w, std::uint32_t h, std::uint8_t tag) {
  platform::RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      auto* p = &img.pixels[(std::size_t{y} * w + x) * 4];
      // The casts wrap at 256, so column 260 would read as 4. Tests that compare single red or
      // green values keep to positions below that.
      p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y), p[2] = tag, p[3] = 255;
    }
  }
  return img;
}

// By default there are no displays or windows and the direct window capture fails, so
// capture_window takes the fallback unless a test sets window_picture. A test can put any of the
// three fields into its failed state by assigning std::unexpected.
struct FakeFacility : CaptureFacility {
  Field<std::vector<DisplayEntry>> display_list = std::vector<DisplayEntry>{};
  Field<std::vector<WindowEntry>> window_list = std::vector<WindowEntry>{};
  Field<platform::RgbaImage> window_picture = std::unexpected(std::string("BadMatch"));
  // Ids in the order of capture. An empty list proves that no display picture was taken.
  std::vector<std::uint32_t> captured_displays;

  Field<std::vector<DisplayEntry>> displays() override { return display_list; }
  Field<std::vector<WindowEntry>> windows() override { return window_list; }
  Field<platform::RgbaImage> capture_display(const DisplayEntry& d) override {
    captured_displays.push_back(d.id);
    // An unknown width or height counts as 0 and gives an empty picture instead of an error. The
    // id becomes the blue value, which ties each pixel to its display.
    return coordinate_image(d.width.value_or(0), d.height.value_or(0), static_cast<std::uint8_t>(d.id));
  }
  Field<platform::RgbaImage> capture_window(const WindowEntry&) override { return window_picture; }
};

DisplayEntry display(std::uint32_t id, std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h, bool primary) {
  return DisplayEntry{id, x, y, w, h, primary};
}

// Leaves own and on_screen at their defaults; tests that need other values set them afterwards.
WindowEntry window(std::uint32_t id, std::string title, std::int32_t x, std::int32_t y, std::uint32_t w,
                   std::uint32_t h) {
  WindowEntry e;
  e.id = id;
  e.title = std::move(title);
  e.app_name = std::string("App");
  e.x = x, e.y = y, e.width = w, e.height = h;
  return e;
}

// A text property whose query failed, as opposed to one that was read and is empty.
const Field<std::string> kFailedText = std::unexpected(std::string("BadWindow"));

// ASSERT macros need a function that returns void, so this one uses EXPECT and returns an empty
// picture when the PNG cannot be decoded.
platform::RgbaImage decoded(const json& result) {
  auto bytes = core::base64::decode(result.at("data").get<std::string>());
  EXPECT_TRUE(bytes);
  auto png = testing::decode_png(*bytes);
  EXPECT_TRUE(png);
  return png ? png->image : platform::RgbaImage{};
}

// A display whose queries fail stays in the list with 0 and false in place of the unknown values.
// Comparing the raw text also fixes the order of the keys.
TEST(ListScreens, ReportsEveryDisplayWithFailedQueriesAsZero) {
  FakeFacility f;
  DisplayEntry broken{7,
                      std::unexpected(std::string("e")),
                      std::unexpected(std::string("e")),
                      std::unexpected(std::string("e")),
                      std::unexpected(std::string("e")),
                      std::unexpected(std::string("e"))};
  f.display_list = std::vector<DisplayEntry>{display(1, -1280, 0, 1280, 1024, false), broken};
  EXPECT_EQ(*list_screens(f), R"([{"id":1,"x":-1280,"y":0,"width":1280,"height":1024,"is_primary":false},)"
                              R"({"id":7,"x":0,"y":0,"width":0,"height":0,"is_primary":false}])");
  f.display_list = std::vector<DisplayEntry>{};
  EXPECT_EQ(*list_screens(f), "[]");
  // Failing to enumerate is an error with a prefix, while finding no displays is a success that
  // gives "[]".
  f.display_list = std::unexpected(std::string("cannot open the X display \":9\""));
  EXPECT_EQ(list_screens(f).error(), "Failed to enumerate monitors: cannot open the X display \":9\"");
}

// Both limits include 100: 100 by 100 is kept, 99 by 100 and 100 by 99 are not. A failed title or
// height query removes the window, because the filter depends on them; a failed app name or x only
// falls back to "" or 0.
TEST(ListWindows, KeepsTitledWindowsOfAtLeastOneHundredSquare) {
  FakeFacility f;
  WindowEntry no_height = window(6, "Gone", 0, 0, 500, 500);
  no_height.height = std::unexpected(std::string("BadWindow"));
  WindowEntry no_title = window(7, "", 0, 0, 500, 500);
  no_title.title = kFailedText;
  WindowEntry no_extras = window(8, "Kept", 0, 0, 300, 300);
  no_extras.app_name = kFailedText;
  no_extras.x = std::unexpected(std::string("BadWindow"));
  f.window_list = std::vector<WindowEntry>{
      window(1, "Exact", 10, -20, 100, 100),
      window(2, "Narrow", 0, 0, 99, 100),
      window(3, "Low", 0, 0, 100, 99),
      window(4, "", 0, 0, 800, 600),
      no_height,
      no_title,
      no_extras,
  };
  // Parsing into ordered_json keeps the keys as they were written; plain json would sort them and
  // hide a change of order.
  auto list = nlohmann::ordered_json::parse(*list_windows(f));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].dump(), R"({"id":1,"title":"Exact","app_name":"App","x":10,"y":-20,"width":100,"height":100})");
  EXPECT_EQ(list[1].dump(), R"({"id":8,"title":"Kept","app_name":"","x":0,"y":0,"width":300,"height":300})");
  f.window_list = std::unexpected(std::string("BadAccess"));
  EXPECT_EQ(list_windows(f).error(), "Failed to enumerate windows: BadAccess");
}

TEST(CaptureFullscreen, TakesThePrimaryDisplayElseTheFirst) {
  struct Case {
    std::vector<DisplayEntry> displays;
    std::uint32_t captured;
  };
  // A failed query of the primary flag counts as "not primary". The display remains a candidate
  // and wins here because it comes first.
  DisplayEntry failing_flag = display(5, 0, 0, 40, 30, false);
  failing_flag.is_primary = std::unexpected(std::string("e"));
  const Case cases[] = {
      {{display(1, 0, 0, 40, 30, false), display(2, 40, 0, 20, 10, true)}, 2},
      {{display(1, 0, 0, 40, 30, false), display(2, 40, 0, 20, 10, false)}, 1},
      {{failing_flag, display(2, 40, 0, 20, 10, false)}, 5},
  };
  for (const auto& c : cases) {
    FakeFacility f;
    f.display_list = c.displays;
    auto r = json::parse(*capture_fullscreen(f));
    // The whole list is compared, so capturing a second display would fail the test as well.
    EXPECT_EQ(f.captured_displays, std::vector<std::uint32_t>{c.captured});
    EXPECT_EQ(r["method"], "fullscreen");
    auto img = decoded(r);
    EXPECT_EQ(r["width"], img.width);
    EXPECT_EQ(img.pixels[2], c.captured);  // the tag of the display that was captured
  }
}

TEST(CaptureFullscreen, Failures) {
  FakeFacility f;
  EXPECT_EQ(capture_fullscreen(f).error(), "No monitors detected");
  f.display_list = std::unexpected(std::string("x"));
  EXPECT_EQ(capture_fullscreen(f).error(), "Failed to enumerate monitors: x");
  f.display_list = std::vector<DisplayEntry>{display(1, 0, 0, 0, 0, true)};  // the fake gives an empty picture
  EXPECT_EQ(capture_fullscreen(f).error(), "Failed to encode PNG: the image is empty");
}

// Needs no displays: once the direct capture succeeds, the picture is returned whole and no
// display is captured.
TEST(CaptureWindow, DirectCaptureKeepsThePicturesPixels) {
  FakeFacility f;
  f.window_list = std::vector<WindowEntry>{window(9, "Editor", 0, 0, 300, 200)};
  f.window_picture = coordinate_image(300, 200, 77);
  auto r = json::parse(*capture_window(f, 9));
  EXPECT_EQ(r["method"], "window");
  EXPECT_EQ(r["width"], 300);
  EXPECT_EQ(r["height"], 200);
  EXPECT_EQ(decoded(r).pixels, f.window_picture->pixels);
  EXPECT_TRUE(f.captured_displays.empty());
}

// The id is looked up in the enumerated windows first, so an enumeration failure is reported with
// the same prefix as in list_windows.
TEST(CaptureWindow, UnknownIdAndEnumerationFailure) {
  FakeFacility f;
  f.window_list = std::vector<WindowEntry>{window(9, "Editor", 0, 0, 300, 200)};
  EXPECT_EQ(capture_window(f, 10).error(), "Window with ID 10 not found");
  f.window_list = std::unexpected(std::string("BadAccess"));
  EXPECT_EQ(capture_window(f, 9).error(), "Failed to enumerate windows: BadAccess");
}

// The fallback cuts the window out of the primary display's picture, whose pixel (0, 0) is
// the display's origin on the screen.
TEST(CaptureWindow, FallbackCutsTheWindowOutOfItsDisplay) {
  struct Case {
    const char* name;
    DisplayEntry primary;
    std::int32_t x, y;
    std::uint32_t w, h;
    std::uint32_t x0, y0, cw, ch;  // in the display's picture
  };
  // Expected positions are the window's minus the display's origin: 230 - 200 = 30, and -150 -
  // (-200) = 50. Parts outside are cut off: a window from -50 with width 120 ends at 70, so it
  // starts at column 0 and is 70 wide.
  const Case cases[] = {
      {"inside, display at the origin", display(1, 0, 0, 200, 100, true), 30, 20, 50, 40, 30, 20, 50, 40},
      {"display right of another", display(2, 200, 0, 200, 100, true), 230, 20, 50, 40, 30, 20, 50, 40},
      {"display above and left", display(3, -200, -100, 200, 100, true), -150, -90, 20, 10, 50, 10, 20, 10},
      {"hangs over the left edge", display(1, 0, 0, 200, 100, true), -50, 10, 120, 30, 0, 10, 70, 30},
      {"hangs over the right edge", display(1, 0, 0, 200, 100, true), 180, 10, 50, 30, 180, 10, 20, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFacility f;
    // Display 9 comes first and lies far from every window here, so a fallback that simply took
    // the first display would return the wrong blue value.
    f.display_list = std::vector<DisplayEntry>{display(9, 5000, 0, 10, 10, false), c.primary};
    f.window_list = std::vector<WindowEntry>{window(4, "Doc", c.x, c.y, c.w, c.h)};
    auto r = json::parse(*capture_window(f, 4));
    EXPECT_EQ(r["method"], "window-fallback");
    EXPECT_EQ(r["width"], c.cw);
    EXPECT_EQ(r["height"], c.ch);
    auto img = decoded(r);
    ASSERT_EQ(img.width, c.cw);
    ASSERT_EQ(img.height, c.ch);
    // The first pixel alone proves the offset, since its red and green values are the column and
    // row it was cut from.
    EXPECT_EQ(img.pixels[0], c.x0);  // red = x in the display picture
    EXPECT_EQ(img.pixels[1], c.y0);
    EXPECT_EQ(img.pixels[2], c.primary.id);
  }
}

// A window on a display other than the primary one is cut out of that display's picture.
TEST(CaptureWindow, FallbackUsesTheDisplayThatShowsMostOfTheWindow) {
  struct Case {
    const char* name;
    std::int32_t x;
    std::uint32_t w;
    std::uint32_t display, x0, cw;
  };
  // The displays cover columns 0 to 200 and 200 to 300. A window from 180 to 280 has 20 columns on
  // the first and 80 on the second, so the second is captured and the cut starts at its column 0.
  // A window from 120 to 220 is the reverse, with 80 columns on the first.
  const Case cases[] = {
      {"over the right edge of the second display", 260, 80, 2, 60, 40},
      {"mostly on the second display", 180, 100, 2, 0, 80},
      {"mostly on the primary one", 120, 100, 1, 120, 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFacility f;
    f.display_list = std::vector<DisplayEntry>{display(1, 0, 0, 200, 100, true), display(2, 200, 0, 100, 100, false)};
    f.window_list = std::vector<WindowEntry>{window(4, "Doc", c.x, 10, c.w, 30)};
    auto r = json::parse(*capture_window(f, 4));
    EXPECT_EQ(f.captured_displays, std::vector<std::uint32_t>{c.display});
    EXPECT_EQ(r["width"], c.cw);
    auto img = decoded(r);
    EXPECT_EQ(img.pixels[0], c.x0);
    EXPECT_EQ(img.pixels[2], c.display);
  }
}

// The overlay has a title and is large enough, so only its own flag can keep it out of the list.
TEST(ListWindows, LeavesTheProgramsOwnWindowsOut) {
  FakeFacility f;
  WindowEntry overlay = window(2, "Tindrel", 0, 0, 480, 800);
  overlay.own = true;
  f.window_list = std::vector<WindowEntry>{overlay, window(3, "Editor", 0, 0, 800, 600)};
  auto list = json::parse(*list_windows(f));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], 3);
}

// The display covers the place where the window would be, so the fallback would find pixels to
// cut. The on_screen check has to come before it.
TEST(CaptureWindow, AWindowNotOnScreenIsNeitherListedNorCaptured) {
  FakeFacility f;
  WindowEntry minimised = window(5, "Minimised", 10, 10, 300, 200);
  minimised.on_screen = false;
  f.window_list = std::vector<WindowEntry>{window(4, "Shown", 0, 0, 300, 200), minimised};
  f.display_list = std::vector<DisplayEntry>{display(1, 0, 0, 400, 300, true)};
  auto list = json::parse(*list_windows(f));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], 4);
  EXPECT_EQ(capture_window(f, 5).error(), "Window 5 is not visible (minimised or on another workspace)");
  EXPECT_TRUE(f.captured_displays.empty()) << "the screen at its place shows something else";
}

// Each case breaks one step of the fallback and expects that step's message. The direct capture
// fails throughout, as the facility's default picture is an error.
TEST(CaptureWindow, FallbackFailures) {
  struct Case {
    const char* name;
    Field<std::vector<DisplayEntry>> displays;
    WindowEntry window;
    std::string error;
  };
  auto at = [](std::int32_t x, std::uint32_t w) { return window(4, "Doc", x, 0, w, 50); };
  WindowEntry no_x = at(0, 50);
  no_x.x = std::unexpected(std::string("BadWindow"));
  WindowEntry no_height = at(0, 50);
  no_height.height = std::unexpected(std::string("BadWindow"));
  const auto one = std::vector<DisplayEntry>{display(1, 0, 0, 200, 100, true)};
  // The last three cases leave no pixels to cut and share one message. In the final one the window
  // spans -50 to 0; the end is exclusive, so it touches column 0 without covering it.
  const Case cases[] = {
      {"no display", std::vector<DisplayEntry>{}, at(0, 50), "No monitors detected for fallback"},
      {"enumeration", std::unexpected(std::string("x")), at(0, 50), "Failed to enumerate monitors for fallback: x"},
      {"display picture empty", std::vector<DisplayEntry>{display(1, 0, 0, 0, 0, true)}, at(0, 50),
       "Failed to capture monitor for fallback: empty"},
      {"x unknown", one, no_x, "Failed to get window X coordinate: BadWindow"},
      {"height unknown", one, no_height, "Failed to get window height: BadWindow"},
      {"right of the display", one, at(3000, 50), "Cannot crop from empty screen capture"},
      {"zero width", one, at(10, 0), "Cannot crop from empty screen capture"},
      {"ends at the left edge", one, at(-50, 50), "Cannot crop from empty screen capture"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Makes a display of zero width fail to capture, where the base class would return an empty
    // picture. This separates a failed display capture from an empty crop.
    struct F : FakeFacility {
      Field<platform::RgbaImage> capture_display(const DisplayEntry& d) override {
        if (d.width.value_or(0) == 0) return std::unexpected(std::string("empty"));
        return FakeFacility::capture_display(d);
      }
    } f;
    f.display_list = c.displays;
    f.window_list = std::vector<WindowEntry>{c.window};
    EXPECT_EQ(capture_window(f, 4).error(), c.error);
  }
}

// dx and dy are the display's origin on the screen, and the picture is 1920 by 1080 in each case.
// No overlap gives nullopt, never a rectangle of zero size.
TEST(WindowCrop, MovesByTheDisplayOriginAndCutsToThePicture) {
  struct Case {
    ScreenBox window;
    std::int32_t dx, dy;
    std::optional<PixelRect> expected;
  };
  // A window at 1900 with width 300 on a display at 1920 runs from -20 to 280 in the picture, so
  // it becomes x 0, width 280. The size 4000000000 lies beyond the signed 32-bit range, so the
  // right and bottom edges must be computed in a wider type before they are cut to the picture.
  const Case cases[] = {
      {{-50, 10, 500, 300}, 0, 0, PixelRect{0, 10, 450, 300}},
      {{1800, 0, 500, 300}, 0, 0, PixelRect{1800, 0, 120, 300}},
      {{3000, 0, 500, 300}, 0, 0, std::nullopt},
      {{100, 100, 0, 300}, 0, 0, std::nullopt},
      {{2000, 100, 300, 200}, 1920, 0, PixelRect{80, 100, 300, 200}},
      {{1900, 100, 300, 200}, 1920, 0, PixelRect{0, 100, 280, 200}},
      {{100, 100, 300, 200}, 1920, 0, std::nullopt},  // on the other display
      {{-1000, -500, 200, 200}, -1920, -1080, PixelRect{920, 580, 200, 200}},
      {{0, 0, 4000000000u, 4000000000u}, 0, 0, PixelRect{0, 0, 1920, 1080}},
  };
  for (const auto& c : cases) {
    auto r = window_in_display_image(c.window, c.dx, c.dy, 1920, 1080);
    ASSERT_EQ(r.has_value(), c.expected.has_value()) << c.window.x << "," << c.window.y;
    // Both are empty at this point, so there is no rectangle to compare.
    if (!r) continue;
    EXPECT_EQ(r->x, c.expected->x);
    EXPECT_EQ(r->y, c.expected->y);
    EXPECT_EQ(r->width, c.expected->width);
    EXPECT_EQ(r->height, c.expected->height);
  }
}

TEST(EncodePngBase64, RgbaWithoutColourProfileAndExactPixels) {
  // Noise and flat runs, with an odd width so row filters meet partial bytes.
  platform::RgbaImage img{333, 77, std::vector<std::uint8_t>(333 * 77 * 4)};
  // A fixed seed makes the noise the same on every run; the unsigned multiplication wraps, which
  // is well defined.
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < img.pixels.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    // i / 4 / 333 is the row, so rows 0, 3, 6 and so on are noise and the others repeat the values
    // 0 to 6. The noise uses the top byte because the low bits of such a generator repeat after
    // short periods.
    img.pixels[i] = (i / 4 / 333) % 3 == 0 ? static_cast<std::uint8_t>(seed >> 24) : static_cast<std::uint8_t>(i % 7);
  }
  auto encoded = encode_png_base64(img);
  ASSERT_TRUE(encoded);
  // Padded base64 comes in groups of four characters, and the text must be one unbroken line.
  ASSERT_EQ(encoded->base64.size() % 4, 0u);
  EXPECT_EQ(encoded->base64.find('\n'), std::string::npos);
  auto bytes = core::base64::decode(encoded->base64);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), encoded->png_bytes);
  // These are the eight bytes with which every PNG file begins.
  EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 8), "\x89PNG\r\n\x1a\n");
  auto png = testing::decode_png(*bytes);
  ASSERT_TRUE(png);
  // In PNG, colour type 6 is RGB with an alpha channel; together with 8 bits per channel this
  // matches the layout of RgbaImage, so the pixels can be compared byte for byte.
  EXPECT_EQ(png->color_type, 6);
  EXPECT_EQ(png->bit_depth, 8);
  EXPECT_FALSE(png->has_color_profile);
  EXPECT_EQ(png->image.pixels, img.pixels);
}

// A picture of 10 by 10 needs 400 bytes but has 10, so the encoder must refuse it before reading
// past the end of the buffer.
TEST(EncodePngBase64, RefusesAnImageThatDoesNotMatchItsSize) {
  platform::RgbaImage img{10, 10, std::vector<std::uint8_t>(10)};
  EXPECT_EQ(encode_png_base64(img).error(), "the image's pixel data does not match its size");
}

}  // namespace
}  // namespace tindrel::capture
