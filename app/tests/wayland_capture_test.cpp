// A Wayland session: the backend GDK is allowed to open, and the capture through the desktop's
// Screenshot portal (a fake portal here) with the program's own windows off the screen.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <fstream>

#include <nlohmann/json.hpp>

#include "capture/commands.hpp"
#include "core/base64.hpp"
#include "platform/portal_desktop_capture.hpp"
#include "platform/session.hpp"
#include "support/png_decode.hpp"
#include "support/temp_dir.hpp"

namespace tindrel::platform {
namespace {

// Builds the session from four values in the order Wayland display, session type, X display, GDK
// backend. A nullopt stands for an unset variable and "" for one that is set but empty; the tables
// below expect both to count as absent.
SessionFacts facts(std::optional<std::string> wayland, std::optional<std::string> type, std::optional<std::string> x,
                   std::optional<std::string> gdk) {
  SessionFacts f;
  f.wayland_display = std::move(wayland);
  f.session_type = std::move(type);
  f.x_display = std::move(x);
  f.gdk_backend = std::move(gdk);
  return f;
}

TEST(WindowBackendChoice, XwaylandInAWaylandSessionUnlessAskedOrOverridden) {
  // `native` is the user's setting for the native backend. An `allowed` of nullopt means that
  // GDK's own choice is left alone, as in an X11 session or when GDK_BACKEND already names one.
  struct Case {
    const char* what;
    SessionFacts session;
    bool native;
    std::optional<std::string> allowed;
  };
  const Case cases[] = {
      {"X11 session: GDK as before", facts(std::nullopt, "x11", ":0", std::nullopt), false, std::nullopt},
      {"X11 session, setting on: still X11", facts(std::nullopt, "x11", ":0", std::nullopt), true, std::nullopt},
      {"Wayland session", facts("wayland-0", "wayland", ":0", std::nullopt), false, "x11"},
      {"Wayland session, setting on", facts("wayland-0", "wayland", ":0", std::nullopt), true, "wayland"},
      {"known by its type only", facts(std::nullopt, "wayland", ":1", std::nullopt), false, "x11"},
      {"empty WAYLAND_DISPLAY in an X11 session", facts("", "x11", ":0", std::nullopt), false, std::nullopt},
      {"the user's GDK_BACKEND wins", facts("wayland-0", "wayland", ":0", "wayland"), false, std::nullopt},
      {"an empty GDK_BACKEND is none", facts("wayland-0", "wayland", ":0", ""), false, "x11"},
      {"no XWayland: native is all there is", facts("wayland-0", "wayland", std::nullopt, std::nullopt), false,
       "wayland"},
  };
  for (const auto& c : cases) EXPECT_EQ(gdk_backends_to_allow(c.session, c.native), c.allowed) << c.what;
}

TEST(WindowBackendChoice, NamesTheBackendAsThePanelDoes) {
  const auto x11 = facts(std::nullopt, "x11", ":0", std::nullopt);
  const auto wayland = facts("wayland-0", "wayland", ":0", std::nullopt);
  EXPECT_EQ(backend_name(x11, WindowBackend::X11), "x11");
  // The same X11 backend has two names: what tells "xwayland" from "x11" is the session around it.
  EXPECT_EQ(backend_name(wayland, WindowBackend::X11), "xwayland");
  EXPECT_EQ(backend_name(wayland, WindowBackend::Wayland), "wayland");
}

// red = x, green = y, blue = tag.
RgbaImage coordinates(std::uint32_t w, std::uint32_t h, std::uint8_t tag) {
  // Widening w first makes the whole product std::size_t, so it cannot wrap at 32 bits.
  RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      auto* p = &img.pixels[(std::size_t{y} * w + x) * 4];
      // Coordinates are cut to 8 bits, so a pixel names its place without doubt only up to 256 in
      // each direction. The largest picture here is 80 by 40.
      p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y), p[2] = tag, p[3] = 255;
    }
  }
  return img;
}

// Returns void because ASSERT_TRUE leaves the function with a plain return. A failed write is
// recorded, but the caller carries on.
void write_png(const std::filesystem::path& path, const RgbaImage& img) {
  png_image out;
  // libpng's simplified API needs the struct zeroed and the version set before the write call.
  std::memset(&out, 0, sizeof out);
  out.version = PNG_IMAGE_VERSION;
  out.width = img.width;
  out.height = img.height;
  out.format = PNG_FORMAT_RGBA;
  // The row stride of 0 tells libpng that the rows are packed without gaps, which is how RgbaImage
  // is filled above.
  ASSERT_TRUE(png_image_write_to_file(&out, path.c_str(), 0, img.pixels.data(), 0, nullptr)) << out.message;
}

// The listing that the portal capture wraps. Its display capture always fails, so a full-screen
// picture that arrives must have come from the portal, while its window capture always gives a 4
// by 4 image.
struct Listing : DesktopCapture {
  DesktopResult<std::vector<DisplayArea>> display_list = std::vector<DisplayArea>{};
  DesktopResult<std::vector<TopLevelWindow>> window_list = std::vector<TopLevelWindow>{};
  DesktopResult<std::vector<DisplayArea>> displays() override { return display_list; }
  DesktopResult<std::vector<TopLevelWindow>> windows() override { return window_list; }
  DesktopResult<RgbaImage> capture_display(const DisplayArea&) override {
    return std::unexpected(std::string("the X root is black here"));
  }
  DesktopResult<RgbaImage> capture_window(const TopLevelWindow&) override { return coordinates(4, 4, 7); }
};

// Writes `picture` where a portal would, and says what happened around it.
struct FakePortal : ScreenshotPortal {
  std::filesystem::path file;
  std::optional<RgbaImage> picture;
  // Used only while `picture` is empty; a test that wants a refusal leaves the picture unset.
  std::string refusal = kNoScreenshotPortal;
  // Borrowed from the Rig and dereferenced without a check, so it must be set before the first
  // screenshot.
  std::vector<std::string>* events = nullptr;
  DesktopResult<std::filesystem::path> take_screenshot() override {
    // Recorded before the outcome is decided, so a refused request shows up in the order of events
    // too.
    events->push_back("picture");
    if (!picture) return std::unexpected(refusal);
    write_png(file, *picture);
    return file;
  }
};

// Owns what one capture test needs. `listing` and `portal` point into objects that `capture` was
// given, so they are usable only while it lives. `capture` is declared last and therefore
// destroyed first, while `events` still exists. The Rig must not be copied or moved: the hook
// holds `this` and the portal holds the address of `events`.
struct Rig {
  testing::TempDir dir;
  std::vector<std::string> events;
  Listing* listing = nullptr;
  FakePortal* portal = nullptr;
  std::unique_ptr<PortalDesktopCapture> capture;

  Rig() {
    auto l = std::make_unique<Listing>();
    auto p = std::make_unique<FakePortal>();
    // The plain pointers are taken before the unique_ptrs are moved away, since afterwards `l` and
    // `p` are null.
    listing = l.get();
    portal = p.get();
    portal->file = dir.path() / "screenshot.png";
    portal->events = &events;
    // Calling the hook hides the overlay, and the function it returns brings it back. Each half
    // logs its own event, so a test sees both that they ran and when.
    capture = std::make_unique<PortalDesktopCapture>(std::move(l), std::move(p), [this]() -> std::function<void()> {
      events.push_back("hide");
      return [this] { events.push_back("back"); };
    });
  }
};

DisplayArea display(std::uint32_t id, std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h) {
  return DisplayArea{id, x, y, w, h, id == 1};
}

TEST(PortalCapture, HidesTheOverlayForThePictureAndRemovesThePortalsFile) {
  Rig rig;
  rig.listing->display_list = std::vector{display(1, 0, 0, 64, 48)};
  rig.portal->picture = coordinates(64, 48, 9);
  auto reply = capture::capture_fullscreen(*rig.capture);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(rig.events, (std::vector<std::string>{"hide", "picture", "back"}));
  auto json = nlohmann::json::parse(*reply);
  // The reply carries a PNG in base64 under "data". PNG is lossless, so after decoding the pixels
  // can be compared exactly with those the portal wrote.
  auto png = testing::decode_png(*core::base64::decode(json.at("data").get<std::string>()));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->image.pixels, coordinates(64, 48, 9).pixels);
  EXPECT_FALSE(std::filesystem::exists(rig.portal->file));
}

TEST(PortalCapture, APortalThatGivesNoPictureIsAMessageNeverAPicture) {
  const char* refusals[] = {kNoScreenshotPortal, kScreenshotRefused, kScreenshotAwaitsConsent, kScreenshotPortalFailed};
  for (const char* refusal : refusals) {
    // A fresh Rig for each refusal, so the events start empty and the expected list covers one
    // attempt.
    Rig rig;
    rig.listing->display_list = std::vector{display(1, 0, 0, 64, 48)};
    rig.portal->refusal = refusal;
    auto reply = capture::capture_fullscreen(*rig.capture);
    ASSERT_FALSE(reply);
    // The portal's message is passed on unchanged behind the prefix of the full-screen command.
    EXPECT_EQ(reply.error(), std::string("Failed to capture monitor: ") + refusal);
    // The overlay comes back all the same.
    EXPECT_EQ(rig.events, (std::vector<std::string>{"hide", "picture", "back"}));
  }
}

TEST(PortalCapture, WithoutAnXServerThePictureIsTheOneDisplayAndNoWindowIsListed) {
  Rig rig;
  // With both lists failing, nothing tells the size of a display, so the 40 by 30 expected below
  // can come only from the picture.
  rig.listing->display_list = std::unexpected(std::string("cannot open the display"));
  rig.listing->window_list = std::unexpected(std::string("cannot open the display"));
  rig.portal->picture = coordinates(40, 30, 3);
  auto windows = capture::list_windows(*rig.capture);
  ASSERT_TRUE(windows) << windows.error();
  // A window list that cannot be read becomes an empty list here, not an error.
  EXPECT_EQ(*windows, "[]");
  auto reply = capture::capture_fullscreen(*rig.capture);
  ASSERT_TRUE(reply) << reply.error();
  auto png = testing::decode_png(*core::base64::decode(nlohmann::json::parse(*reply).at("data").get<std::string>()));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->image.width, 40u);
  EXPECT_EQ(png->image.height, 30u);
}

TEST(PortalCapture, TheDisplaysPartOfAPictureOfTheWholeLayout) {
  // Together the displays span 40 by 20: the second starts at x 30 and y 4 and ends at 40 and 20.
  // A picture of that size is taken as the whole layout and cut.
  const std::vector layout{display(1, 0, 0, 30, 20), display(2, 30, 4, 10, 16)};
  struct Case {
    const char* what;
    RgbaImage picture;
    DisplayArea display;
    std::uint32_t x, y, width, height;  // the part expected, in the picture
  };
  const Case cases[] = {
      {"the left display of two", coordinates(40, 20, 1), layout[0], 0, 0, 30, 20},
      {"the right one, lower", coordinates(40, 20, 1), layout[1], 30, 4, 10, 16},
      {"a picture of the display alone", coordinates(10, 16, 1), layout[1], 0, 0, 10, 16},
      // Scaled outputs: the compositor's pixels do not match the layout; all of it is sent.
      {"a picture that matches no layout", coordinates(80, 40, 1), layout[0], 0, 0, 80, 40},
      {"a display of unknown place", coordinates(40, 20, 1), DisplayArea{0, 0, 0, 0u, 0u, true}, 0, 0, 40, 20},
  };
  for (const auto& c : cases) {
    auto part = display_part(c.picture, c.display, layout);
    ASSERT_TRUE(part) << c.what << ": " << part.error();
    ASSERT_EQ(part->width, c.width) << c.what;
    ASSERT_EQ(part->height, c.height) << c.what;
    // Since red is x and green is y, the first pixel of the part tells where in the picture it was
    // cut from.
    EXPECT_EQ(part->pixels[0], c.x) << c.what;
    EXPECT_EQ(part->pixels[1], c.y) << c.what;
    // Byte offset of the last pixel. For the right display this is (16 * 10 - 1) * 4 = 636, and
    // the pixel there must read 39, 19. Checking both corners catches a wrong row width as well as
    // a wrong start.
    const std::size_t last = (std::size_t{c.height} * c.width - 1) * 4;
    EXPECT_EQ(part->pixels[last], static_cast<std::uint8_t>(c.x + c.width - 1)) << c.what;
    EXPECT_EQ(part->pixels[last + 1], static_cast<std::uint8_t>(c.y + c.height - 1)) << c.what;
  }
  // An empty picture is an error, not a part of size zero.
  EXPECT_FALSE(display_part(RgbaImage{}, layout[0], layout));
}

TEST(PortalCapture, WindowsComeFromTheListingWithoutTheOverlayTakenOff) {
  Rig rig;
  TopLevelWindow w;
  w.id = 5;
  w.title = std::string("XWayland window");
  w.app_name = std::string("app");
  w.width = 200u, w.height = 150u;
  rig.listing->window_list = std::vector{w};
  auto reply = capture::capture_window(*rig.capture, 5);
  ASSERT_TRUE(reply) << reply.error();
  // No event at all means that neither the hook nor the portal was used: a window's picture comes
  // straight from the listing.
  EXPECT_TRUE(rig.events.empty());
}

TEST(PortalCapture, ReadsThePortalsPngAndSaysWhenItCannot) {
  testing::TempDir dir;
  write_png(dir.path() / "p.png", coordinates(3, 2, 4));
  auto read = read_png_file(dir.path() / "p.png");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->pixels, coordinates(3, 2, 4).pixels);
  // The stream is a temporary, closed at the end of this statement, so the bytes are on file
  // before the read below.
  std::ofstream(dir.path() / "bad.png") << "not a picture";
  auto bad = read_png_file(dir.path() / "bad.png");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("cannot read the screenshot"), std::string::npos);
}

}  // namespace
}  // namespace tindrel::platform
