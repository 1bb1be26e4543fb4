// The capture commands against a real X server: Xvfb with openbox, and Xvfb alone.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/uio.h>
#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/xcbext.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "../../tests/x11_pattern/pattern_window.hpp"
#include "capture/commands.hpp"
#include "core/base64.hpp"
#include "platform/x11/desktop_capture.hpp"
#include "platform/x11/hidden_for_capture.hpp"
#include "support/png_decode.hpp"
#include "support/xvfb_session.hpp"

namespace tindrel::capture {
namespace {

using nlohmann::json;
using x11_pattern::PatternSpec;

PatternSpec spec(std::int16_t x, std::int16_t y, std::uint16_t w, std::uint16_t h, std::uint8_t tag, std::string title,
                 std::string latin1_name = {}) {
  PatternSpec s;
  s.x = x, s.y = y, s.width = w, s.height = h, s.tag = tag;
  s.net_wm_name = std::move(title);
  s.wm_name = std::move(latin1_name);
  return s;
}

// A test connection of its own, beside the one each command opens.
class Client {
 public:
  Client() : c_(xcb_connect(nullptr, nullptr)) { screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data; }
  ~Client() { xcb_disconnect(c_); }
  xcb_connection_t* get() const { return c_; }
  const xcb_screen_t& screen() const { return *screen_; }
  xcb_window_t show(const PatternSpec& s) {
    xcb_window_t w = x11_pattern::create_pattern_window(c_, *screen_, s);
    sync();
    return w;
  }
  void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

 private:
  xcb_connection_t* c_;
  const xcb_screen_t* screen_;
};

platform::RgbaImage picture_of(const json& result) {
  auto bytes = core::base64::decode(result.at("data").get<std::string>());
  if (!bytes) return {};
  auto png = testing::decode_png(*bytes);
  return png ? png->image : platform::RgbaImage{};
}

// Pixels of `img` at (ix, iy) over w × h show the pattern from its point (px, py).
::testing::AssertionResult shows_pattern(const platform::RgbaImage& img, std::uint32_t ix, std::uint32_t iy,
                                         std::uint32_t w, std::uint32_t h, std::uint32_t px, std::uint32_t py,
                                         std::uint8_t tag) {
  if (ix + w > img.width || iy + h > img.height) return ::testing::AssertionFailure() << "picture too small";
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const auto* p = &img.pixels[((std::size_t{iy} + y) * img.width + ix + x) * 4];
      const std::uint32_t want = x11_pattern::pattern_pixel(px + x, py + y, tag);
      const std::uint32_t got = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
      if (got != want || p[3] != 255) {
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is " << std::hex << got << " instead of " << want;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

const json* find_window(const json& list, std::uint32_t id) {
  for (const auto& w : list) {
    if (w["id"] == id) return &w;
  }
  return nullptr;
}

// A wide margin: on a busy machine the window manager may take seconds to frame a window.
void wait_until(const std::function<bool()>& done) {
  for (int i = 0; i < 3000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

bool viewable(xcb_connection_t* c, xcb_window_t id) {
  auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
  bool yes = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(a);
  return yes;
}

// A window manager announces itself before it manages new windows, and may drop a request to
// map one that comes before: a first window is asked for again until it is shown.
xcb_window_t show_probe(Client& c) {
  xcb_window_t probe = c.show(spec(0, 0, 200, 200, 0, "Probe"));
  wait_until([&] {
    if (viewable(c.get(), probe)) return true;
    xcb_map_window(c.get(), probe);
    c.sync();
    return false;
  });
  return probe;
}

json windows_now() { return json::parse(*list_windows()); }

bool shaped(xcb_connection_t* c, xcb_window_t w) {
  auto* e = xcb_shape_query_extents_reply(c, xcb_shape_query_extents(c, w), nullptr);
  const bool yes = e && e->bounding_shaped;
  std::free(e);
  return yes;
}

xcb_window_t outermost(xcb_connection_t* c, xcb_window_t w) {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  for (;;) {
    auto* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    const xcb_window_t parent = t ? t->parent : root;
    std::free(t);
    if (parent == root) return w;
    w = parent;
  }
}

// A window marked as the program's own covers a pattern: the program's captures show the
// pattern beneath it, exactly, and the window comes back as it was.
void excluded_window_is_left_out(Client& c, const std::function<void(xcb_window_t)>& wait_shown) {
  xcb_window_t below = c.show(spec(400, 300, 400, 300, 61, "Beneath"));
  wait_shown(below);
  xcb_window_t overlay = c.show(spec(450, 320, 250, 200, 62, "Own overlay"));
  wait_shown(overlay);
  // Like a toolkit's window: nothing repaints it by itself, and its client is busy (this test
  // reads no events), so only the server can give its picture back.
  const std::uint32_t no_background = XCB_BACK_PIXMAP_NONE;
  xcb_change_window_attributes(c.get(), overlay, XCB_CW_BACK_PIXMAP, &no_background);
  auto* t = xcb_translate_coordinates_reply(c.get(), xcb_translate_coordinates(c.get(), below, c.screen().root, 0, 0),
                                            nullptr);
  ASSERT_NE(t, nullptr);
  const auto bx = static_cast<std::uint32_t>(t->dst_x), by = static_cast<std::uint32_t>(t->dst_y);
  std::free(t);

  // Not marked: the overlay hides part of the pattern.
  EXPECT_FALSE(shows_pattern(picture_of(json::parse(*capture_fullscreen())), bx, by, 400, 300, 0, 0, 61));
  // Only the program's own windows can be marked.
  EXPECT_EQ(platform::x11::mark_excluded_from_capture(overlay, true).error(), "not a window of this program");
  const auto pid = static_cast<std::uint32_t>(getpid());
  xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, overlay, x11_pattern::atom(c.get(), "_NET_WM_PID"),
                      XCB_ATOM_CARDINAL, 32, 1, &pid);
  c.sync();
  ASSERT_TRUE(platform::x11::mark_excluded_from_capture(overlay, true));
  EXPECT_TRUE(shows_pattern(picture_of(json::parse(*capture_fullscreen())), bx, by, 400, 300, 0, 0, 61));
  // A direct capture of the window beneath, and the fallback's crop, leave it out as well.
  json direct = json::parse(*capture_window(below));
  EXPECT_EQ(direct["method"], "window");
  EXPECT_TRUE(shows_pattern(picture_of(direct), 0, 0, 400, 300, 0, 0, 61));
  const xcb_window_t frame = outermost(c.get(), overlay);
  EXPECT_FALSE(shaped(c.get(), frame)) << "the overlay's shape is given back";
  EXPECT_TRUE(viewable(c.get(), overlay));

  ASSERT_TRUE(platform::x11::mark_excluded_from_capture(overlay, false));
  auto* o = xcb_translate_coordinates_reply(c.get(), xcb_translate_coordinates(c.get(), overlay, c.screen().root, 0, 0),
                                            nullptr);
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(shows_pattern(picture_of(json::parse(*capture_fullscreen())), static_cast<std::uint32_t>(o->dst_x),
                            static_cast<std::uint32_t>(o->dst_y), 250, 200, 0, 0, 62))
      << "the overlay's own picture is back";
  std::free(o);
  for (auto id : {overlay, below}) xcb_destroy_window(c.get(), id);
  c.sync();
}

// A window whose own client draws its pattern on every Expose, a while after being asked (a
// busy program), over the black the server paints there first.
class RedrawingWindow {
 public:
  RedrawingWindow(std::int16_t x, std::int16_t y, std::uint16_t w, std::uint16_t h, std::uint8_t tag,
                  std::chrono::milliseconds delay)
      : c_(xcb_connect(nullptr, nullptr)), width_(w), height_(h), tag_(tag), delay_(delay) {
    const xcb_screen_t& screen = *xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    depth_ = screen.root_depth;
    id_ = xcb_generate_id(c_);
    const std::uint32_t values[] = {screen.black_pixel, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, id_, screen.root, x, y, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen.root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    gc_ = xcb_generate_id(c_);
    xcb_create_gc(c_, gc_, id_, 0, nullptr);
    xcb_map_window(c_, id_);
    xcb_flush(c_);
    thread_ = std::thread([this] { run(); });
  }
  ~RedrawingWindow() {
    stop_ = true;
    thread_.join();
    xcb_disconnect(c_);
  }
  xcb_window_t id() const { return id_; }
  void wait_drawn() const {
    wait_until([&] { return draws_.load() > 0; });
  }

 private:
  void run() {
    while (!stop_) {
      pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
      poll(&p, 1, 20);
      while (auto* ev = xcb_poll_for_event(c_)) {
        if ((ev->response_type & 0x7F) == XCB_EXPOSE) {
          const auto* e = reinterpret_cast<const xcb_expose_event_t*>(ev);
          std::this_thread::sleep_for(delay_);
          draw(e->x, e->y, e->width, e->height);
          ++draws_;
        }
        std::free(ev);
      }
    }
  }
  void draw(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h) {
    std::vector<std::uint32_t> row(w);
    for (std::uint16_t r = 0; r < h && y + r < height_; ++r) {
      for (std::uint16_t i = 0; i < w && x + i < width_; ++i) {
        row[i] = x11_pattern::pattern_pixel(x + i, y + r, tag_);
      }
      xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, id_, gc_, w, 1, static_cast<std::int16_t>(x),
                    static_cast<std::int16_t>(y + r), 0, depth_, w * 4u,
                    reinterpret_cast<const std::uint8_t*>(row.data()));
    }
    xcb_flush(c_);
  }
  xcb_connection_t* c_;
  xcb_window_t id_ = 0;
  xcb_gcontext_t gc_ = 0;
  std::uint8_t depth_ = 24;
  std::uint16_t width_, height_;
  std::uint8_t tag_;
  std::chrono::milliseconds delay_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> draws_{0};
};

class WithWindowManager : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = testing::XvfbSession::start(true);
    if (!session_) return;
    // One connection for the whole suite: a new one could reuse the ids of windows the
    // manager is still letting go of.
    client_ = std::make_unique<Client>();
    Client& c = *client_;
    xcb_window_t probe = show_probe(c);
    listed(probe);
    xcb_destroy_window(c.get(), probe);
    c.sync();
  }
  static void TearDownTestSuite() {
    client_.reset();
    session_.reset();
  }
  void SetUp() override {
    if (!session_) GTEST_SKIP() << "Xvfb or openbox cannot be started here";
  }
  static inline std::unique_ptr<Client> client_;
  // Waits until the manager lists the window in its frame (taller than the client).
  static json listed(std::uint32_t id, std::uint32_t client_height = 0) {
    json list;
    wait_until([&] {
      list = windows_now();
      const json* w = find_window(list, id);
      return w && (*w)["height"].get<std::uint32_t>() > client_height;
    });
    return list;
  }
  static inline std::unique_ptr<testing::XvfbSession> session_;
};

TEST_F(WithWindowManager, ListsTitledWindowsInEveryScriptAndLeavesOutTinyOnes) {
  Client& c = *client_;
  struct Case {
    PatternSpec spec;
    const char* title;  // nullptr: not listed
  };
  PatternSpec compound = spec(200, 300, 300, 200, 6, "", "\x1B-B\xB1 \x1B$)B\xC6\xFC");
  compound.wm_name_type = "COMPOUND_TEXT";
  Case cases[] = {
      {spec(100, 100, 300, 200, 1, "Plain title"), "Plain title"},
      {spec(120, 140, 300, 200, 2, "Grüße — 東京 — مرحبا — Ελληνικά — 🎉"), "Grüße — 東京 — مرحبا — Ελληνικά — 🎉"},
      {spec(140, 180, 300, 200, 3, "bad \xFF\xFE title"), "bad \xEF\xBF\xBD\xEF\xBF\xBD title"},
      {spec(160, 220, 300, 200, 4, "", "Caf\xE9 cr\xE8me"), "Café crème"},
      {spec(180, 260, 50, 50, 5, "Tiny"), nullptr},
      {compound, "\xC4\x85 \xE6\x97\xA5"},  // Latin-2, then JIS X 0208
  };
  std::vector<xcb_window_t> ids;
  for (auto& k : cases) ids.push_back(c.show(k.spec));
  // Each titled one is listed once the manager has framed and mapped it.
  json list;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    if (cases[i].title) list = listed(ids[i], 200);
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const json* w = find_window(list, ids[i]);
    if (!cases[i].title) {
      EXPECT_EQ(w, nullptr) << "tiny window listed";
      continue;
    }
    ASSERT_NE(w, nullptr) << cases[i].title << " " << ids[i] << " " << list.dump();
    EXPECT_EQ((*w)["title"], cases[i].title);
    EXPECT_EQ((*w)["app_name"], "Pattern");
    // The outer rectangle holds the manager's frame around the 300 × 200 client.
    EXPECT_GE((*w)["width"].get<std::uint32_t>(), 300u);
    EXPECT_GT((*w)["height"].get<std::uint32_t>(), 200u);
  }
  for (auto id : ids) xcb_destroy_window(c.get(), id);
  c.sync();
}

TEST_F(WithWindowManager, TheProgramsOwnWindowsAreNotOffered) {
  Client& c = *client_;
  // Listed after the own one, so once the other is listed the own one has been looked at too.
  const xcb_window_t own = c.show(spec(100, 100, 300, 200, 11, "Own overlay"));
  const xcb_window_t other = c.show(spec(150, 150, 300, 200, 12, "Other program"));
  const auto pid = static_cast<std::uint32_t>(getpid());
  const std::uint32_t foreign = pid + 1;
  xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, own, x11_pattern::atom(c.get(), "_NET_WM_PID"), XCB_ATOM_CARDINAL,
                      32, 1, &pid);
  xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, other, x11_pattern::atom(c.get(), "_NET_WM_PID"),
                      XCB_ATOM_CARDINAL, 32, 1, &foreign);
  c.sync();
  json list = listed(other, 200);
  EXPECT_NE(find_window(list, other), nullptr);
  EXPECT_EQ(find_window(list, own), nullptr) << list.dump();
  for (auto id : {own, other}) xcb_destroy_window(c.get(), id);
  c.sync();
}

TEST_F(WithWindowManager, CapturesAWindowDirectlyWithItsExactPixels) {
  Client& c = *client_;
  xcb_window_t id = c.show(spec(300, 200, 321, 123, 9, "Direct capture"));
  listed(id, 123);
  wait_until([&] { return viewable(c.get(), id); });
  json r = json::parse(*capture_window(id));
  EXPECT_EQ(r["method"], "window");
  EXPECT_EQ(r["width"], 321);
  EXPECT_EQ(r["height"], 123);
  EXPECT_TRUE(shows_pattern(picture_of(r), 0, 0, 321, 123, 0, 0, 9));
  xcb_destroy_window(c.get(), id);
  c.sync();
  // Until the window manager has taken it off its client list, the closed window is still a
  // client, one no longer on the screen: the listing leaves it out before the manager lets go.
  const auto hidden = fmt::format("Window {} is not visible (minimised or on another workspace)", id);
  wait_until([&] {
    auto attempt = capture_window(id);
    return find_window(windows_now(), id) == nullptr && !attempt && attempt.error() != hidden;
  });
  EXPECT_EQ(capture_window(id).error(), fmt::format("Window with ID {} not found", id));
}

TEST_F(WithWindowManager, FullscreenShowsTheWindowWhereItIs) {
  Client& c = *client_;
  xcb_window_t id = c.show(spec(500, 400, 200, 100, 21, "Fullscreen"));
  listed(id, 100);
  wait_until([&] { return viewable(c.get(), id); });
  json r = json::parse(*capture_fullscreen());
  EXPECT_EQ(r["method"], "fullscreen");
  EXPECT_EQ(r["width"], 1920);
  EXPECT_EQ(r["height"], 1080);
  // Where the client lies on the root: the outer rectangle less the frame is not known here,
  // so ask the server.
  auto* t = xcb_translate_coordinates_reply(c.get(), xcb_translate_coordinates(c.get(), id, c.screen().root, 0, 0),
                                            nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(shows_pattern(picture_of(r), static_cast<std::uint32_t>(t->dst_x), static_cast<std::uint32_t>(t->dst_y),
                            200, 100, 0, 0, 21));
  std::free(t);
  xcb_destroy_window(c.get(), id);
  c.sync();
}

// A window that cannot be read directly (partly off the screen) is cut out of the display's
// picture; an iconified one is neither listed nor captured.
TEST_F(WithWindowManager, FallsBackToACropOfTheDisplay) {
  Client& c = *client_;
  xcb_window_t off_edge = c.show(spec(1800, 300, 300, 100, 33, "Off the edge"));
  json list = listed(off_edge, 100);
  const json& entry = *find_window(list, off_edge);
  json r = json::parse(*capture_window(off_edge));
  EXPECT_EQ(r["method"], "window-fallback");
  EXPECT_EQ(r["width"], 1920 - entry["x"].get<std::int32_t>());
  EXPECT_EQ(r["height"], entry["height"]);

  xcb_window_t iconic = c.show(spec(600, 500, 200, 150, 44, "Iconified"));
  listed(iconic, 150);
  wait_until([&] { return viewable(c.get(), iconic); });
  // Ask the manager to iconify it (WM_CHANGE_STATE, IconicState).
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = iconic;
  ev.type = x11_pattern::atom(c.get(), "WM_CHANGE_STATE");
  ev.data.data32[0] = 3;
  xcb_send_event(c.get(), 0, c.screen().root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
  c.sync();
  wait_until([&] { return !viewable(c.get(), iconic); });
  EXPECT_EQ(find_window(windows_now(), iconic), nullptr);
  EXPECT_EQ(capture_window(iconic).error(),
            fmt::format("Window {} is not visible (minimised or on another workspace)", iconic));
  for (auto id : {off_edge, iconic}) xcb_destroy_window(c.get(), id);
  c.sync();
}

TEST_F(WithWindowManager, TheProgramsOwnExcludedWindowIsLeftOut) {
  excluded_window_is_left_out(*client_, [&](xcb_window_t id) {
    listed(id, 1);
    wait_until([&] { return viewable(client_->get(), id); });
  });
}

class WithoutWindowManager : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = testing::XvfbSession::start(false);
    if (session_) client_ = std::make_unique<Client>();
  }
  static void TearDownTestSuite() {
    client_.reset();
    session_.reset();
  }
  static inline std::unique_ptr<Client> client_;
  void SetUp() override {
    if (!session_) GTEST_SKIP() << "Xvfb cannot be started here";
  }
  static inline std::unique_ptr<testing::XvfbSession> session_;
};

TEST_F(WithoutWindowManager, ViewableRootChildrenTopmostFirstAndAStaleListIgnored) {
  Client& c = *client_;
  xcb_window_t below = c.show(spec(10, 10, 200, 200, 1, "Below"));
  xcb_window_t above = c.show(spec(20, 20, 200, 200, 2, "Above"));
  PatternSpec hidden = spec(30, 30, 200, 200, 3, "Hidden");
  hidden.map = false;
  xcb_window_t unmapped = c.show(hidden);
  // What a manager that exited leaves behind: a check window that is gone, and its list.
  xcb_window_t gone = xcb_generate_id(c.get());
  xcb_create_window(c.get(), 0, gone, c.screen().root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                    0, nullptr);
  xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, c.screen().root,
                      x11_pattern::atom(c.get(), "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 32, 1, &gone);
  const xcb_window_t stale[] = {0x7fff001, unmapped};
  xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, c.screen().root, x11_pattern::atom(c.get(), "_NET_CLIENT_LIST"),
                      XCB_ATOM_WINDOW, 32, 2, stale);
  xcb_destroy_window(c.get(), gone);
  c.sync();

  json list = windows_now();
  ASSERT_EQ(list.size(), 2u) << list.dump();
  EXPECT_EQ(list[0]["id"], above);
  EXPECT_EQ(list[1]["id"], below);
  EXPECT_EQ(list[1]["x"], 10);
  EXPECT_EQ(list[1]["width"], 200);

  // Without a manager nothing covers the window: the direct capture is exact.
  json r = json::parse(*capture_window(above));
  EXPECT_EQ(r["method"], "window");
  EXPECT_TRUE(shows_pattern(picture_of(r), 0, 0, 200, 200, 0, 0, 2));
  EXPECT_EQ(capture_window(unmapped).error(), fmt::format("Window with ID {} not found", unmapped));
}

TEST_F(WithoutWindowManager, SharedMemoryAndSocketGiveTheSamePixels) {
  Client& c = *client_;
  xcb_window_t id = c.show(spec(100, 50, 640, 360, 77, "Transfer"));
  auto desktop = platform::X11DesktopCapture::open();
  auto shm = desktop->capture_area({0, 0, 1920, 1080}, platform::PixelTransfer::SharedMemoryFirst);
  auto socket = desktop->capture_area({0, 0, 1920, 1080}, platform::PixelTransfer::SocketOnly);
  ASSERT_TRUE(shm) << shm.error();
  ASSERT_TRUE(socket) << socket.error();
  EXPECT_EQ(shm->pixels, socket->pixels);
  EXPECT_TRUE(shows_pattern(*shm, 100, 50, 640, 360, 0, 0, 77));
  EXPECT_FALSE(desktop->capture_area({1900, 0, 100, 10}, platform::PixelTransfer::SharedMemoryFirst));
  xcb_destroy_window(c.get(), id);
  c.sync();
}

// The rows read straight from the server's memory, area after area of other sizes (the kept
// segment grows and is reused), against what the socket path gives.
TEST_F(WithoutWindowManager, RowsGiveTheSocketsPixelsAreaAfterArea) {
  Client& c = *client_;
  xcb_window_t id = c.show(spec(100, 50, 640, 360, 91, "Rows"));
  auto desktop = platform::X11DesktopCapture::open();
  const platform::ScreenRect areas[] = {
      {0, 0, 1920, 1080}, {101, 51, 3, 1}, {99, 49, 333, 77}, {0, 0, 1920, 1080}, {640, 300, 641, 129}};
  for (const auto& a : areas) {
    SCOPED_TRACE(::testing::Message() << a.width << "x" << a.height << " at " << a.x << "," << a.y);
    auto socket = desktop->capture_area(a, platform::PixelTransfer::SocketOnly);
    ASSERT_TRUE(socket) << socket.error();
    for (auto transfer : {platform::PixelTransfer::SharedMemoryFirst, platform::PixelTransfer::SocketOnly}) {
      platform::RgbaImage read{a.width, a.height, std::vector<std::uint8_t>(std::size_t{a.width} * a.height * 4)};
      bool used = false;
      auto done = desktop->capture_area_rows(a, transfer, [&](const platform::PixelRows& rows) {
        used = true;
        ASSERT_EQ(rows.width, a.width);
        ASSERT_EQ(rows.height, a.height);
        // In uneven batches, last row first, as strips on several threads ask for them.
        for (std::uint32_t end = rows.height; end > 0;) {
          const std::uint32_t n = std::min<std::uint32_t>(end, 1 + end % 7);
          rows.write(end - n, n, read.pixels.data() + std::size_t{end - n} * a.width * 4, std::size_t{a.width} * 4);
          end -= n;
        }
      });
      ASSERT_TRUE(done) << done.error();
      EXPECT_TRUE(used);
      EXPECT_EQ(read.pixels, socket->pixels);
    }
  }
  xcb_destroy_window(c.get(), id);
  c.sync();
}

TEST_F(WithoutWindowManager, TheProgramsOwnExcludedWindowIsLeftOut) {
  excluded_window_is_left_out(*client_, [](xcb_window_t) {});
}

// The program beneath draws its window itself, and slowly: the capture shows what it drew
// where the overlay was, not the black the server painted there before it.
TEST_F(WithoutWindowManager, WaitsForTheProgramBeneathToRedraw) {
  Client& c = *client_;
  RedrawingWindow below(300, 300, 400, 300, 71, std::chrono::milliseconds(60));
  below.wait_drawn();
  xcb_window_t overlay = c.show(spec(350, 320, 250, 200, 72, "Own overlay"));
  const std::uint32_t no_background = XCB_BACK_PIXMAP_NONE;
  xcb_change_window_attributes(c.get(), overlay, XCB_CW_BACK_PIXMAP, &no_background);
  const auto pid = static_cast<std::uint32_t>(getpid());
  xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, overlay, x11_pattern::atom(c.get(), "_NET_WM_PID"),
                      XCB_ATOM_CARDINAL, 32, 1, &pid);
  c.sync();
  ASSERT_TRUE(platform::x11::mark_excluded_from_capture(overlay, true));
  // Again and again: each capture hides the overlay anew, and nothing is left over from the last.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(shows_pattern(picture_of(json::parse(*capture_fullscreen())), 300, 300, 400, 300, 0, 0, 71)) << i;
  }
  xcb_destroy_window(c.get(), overlay);
  c.sync();
}

// A window that had a shape of its own gets that shape back, not a plain rectangle.
TEST_F(WithoutWindowManager, AnExcludedWindowKeepsItsOwnShape) {
  Client& c = *client_;
  xcb_window_t below = c.show(spec(100, 100, 300, 300, 63, "Beneath"));
  xcb_window_t overlay = c.show(spec(150, 150, 200, 200, 64, "Shaped overlay"));
  const xcb_rectangle_t parts[] = {{0, 0, 200, 50}, {0, 150, 200, 50}};  // a top and a bottom band
  xcb_shape_rectangles(c.get(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, overlay, 0, 0, 2,
                       parts);
  const auto pid = static_cast<std::uint32_t>(getpid());
  xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, overlay, x11_pattern::atom(c.get(), "_NET_WM_PID"),
                      XCB_ATOM_CARDINAL, 32, 1, &pid);
  c.sync();
  ASSERT_TRUE(platform::x11::mark_excluded_from_capture(overlay, true));
  EXPECT_TRUE(shows_pattern(picture_of(json::parse(*capture_fullscreen())), 100, 100, 300, 300, 0, 0, 63));
  auto* r = xcb_shape_get_rectangles_reply(c.get(), xcb_shape_get_rectangles(c.get(), overlay, XCB_SHAPE_SK_BOUNDING),
                                           nullptr);
  ASSERT_NE(r, nullptr);
  std::vector<std::pair<int, int>> bands;  // (y, height) of each rectangle
  for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(r); ++i) {
    const auto& b = xcb_shape_get_rectangles_rectangles(r)[i];
    EXPECT_EQ(b.width, 200);
    bands.emplace_back(b.y, b.height);
  }
  std::free(r);
  std::sort(bands.begin(), bands.end());
  EXPECT_EQ(bands, (std::vector<std::pair<int, int>>{{0, 50}, {150, 50}}));
  for (auto id : {overlay, below}) xcb_destroy_window(c.get(), id);
  c.sync();
}

// Beneath the overlay, a window without a background whose client never redraws (a hung
// program): shaped away, the overlay's pixels stay on the screen. The capture still comes, and
// says so.
TEST_F(WithoutWindowManager, AnOverlayThatStaysOnTheScreenIsReported) {
  Client& c = *client_;
  xcb_window_t hung = xcb_generate_id(c.get());
  const std::uint32_t none = XCB_BACK_PIXMAP_NONE;
  xcb_create_window(c.get(), XCB_COPY_FROM_PARENT, hung, c.screen().root, 650, 150, 400, 300, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, c.screen().root_visual, XCB_CW_BACK_PIXMAP, &none);
  xcb_map_window(c.get(), hung);
  xcb_window_t overlay = c.show(spec(700, 200, 300, 200, 65, "Own overlay"));
  const auto pid = static_cast<std::uint32_t>(getpid());
  xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, overlay, x11_pattern::atom(c.get(), "_NET_WM_PID"),
                      XCB_ATOM_CARDINAL, 32, 1, &pid);
  c.sync();
  ASSERT_TRUE(platform::x11::mark_excluded_from_capture(overlay, true));
  auto desktop = platform::X11DesktopCapture::open();
  auto kept = desktop->capture_area({0, 0, 1920, 1080}, platform::PixelTransfer::SharedMemoryFirst);
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_TRUE(shows_pattern(*kept, 700, 200, 300, 200, 0, 0, 65));
  ASSERT_TRUE(desktop->exclusion_doubt());
  EXPECT_TRUE(desktop->exclusion_doubt()->starts_with("the screen still showed it ")) << *desktop->exclusion_doubt();
  EXPECT_FALSE(shaped(c.get(), overlay));
  for (auto id : {overlay, hung}) xcb_destroy_window(c.get(), id);
  c.sync();
}

// A compositing manager draws the screen from each window's own picture, in its own time.
class WithCompositor : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = testing::XvfbSession::start(true, "1920x1080x24", true);
    if (!session_) return;
    client_ = std::make_unique<Client>();
    xcb_window_t probe = show_probe(*client_);
    xcb_destroy_window(client_->get(), probe);
    client_->sync();
  }
  static void TearDownTestSuite() {
    client_.reset();
    session_.reset();
  }
  void SetUp() override {
    if (!session_) GTEST_SKIP() << "Xvfb, openbox or xcompmgr cannot be started here";
  }
  static inline std::unique_ptr<Client> client_;
  static inline std::unique_ptr<testing::XvfbSession> session_;
};

// Each capture on its own leaves the overlay out, and the screen shows it again afterwards.
TEST_F(WithCompositor, TheProgramsOwnExcludedWindowIsLeftOutOfEveryCapture) {
  Client& c = *client_;
  xcb_window_t below = c.show(spec(400, 300, 400, 300, 66, "Beneath"));
  xcb_window_t overlay = c.show(spec(450, 320, 250, 200, 67, "Own overlay"));
  const auto pid = static_cast<std::uint32_t>(getpid());
  xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, overlay, x11_pattern::atom(c.get(), "_NET_WM_PID"),
                      XCB_ATOM_CARDINAL, 32, 1, &pid);
  c.sync();
  const auto origin = [&](xcb_window_t w) {
    auto* t = xcb_translate_coordinates_reply(c.get(), xcb_translate_coordinates(c.get(), w, c.screen().root, 0, 0),
                                              nullptr);
    std::pair<std::uint32_t, std::uint32_t> at{t ? t->dst_x : 0, t ? t->dst_y : 0};
    std::free(t);
    return at;
  };
  // The compositing manager is another program: on a busy machine it may draw later than a
  // capture waits for it, so these captures wait as long as it takes.
  auto desktop = platform::X11DesktopCapture::open(
      {.by_clients = std::chrono::minutes(5), .composited = std::chrono::minutes(5)});
  // What the screen shows, read past the capture code (which would hide the overlay).
  const auto screen_shows_overlay = [&] {
    const auto [ox, oy] = origin(overlay);
    auto* image = xcb_get_image_reply(
        c.get(),
        xcb_get_image(c.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, c.screen().root, static_cast<std::int16_t>(ox),
                      static_cast<std::int16_t>(oy), 250, 200, ~0u),
        nullptr);
    bool same = image != nullptr && xcb_get_image_data_length(image) == 250 * 200 * 4;
    const auto* px = image ? reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image)) : nullptr;
    for (std::uint32_t i = 0; same && i < 250u * 200u; i += 7) {
      same = (px[i] & 0xFFFFFF) == x11_pattern::pattern_pixel(i % 250, i / 250, 67);
    }
    std::free(image);
    return same;
  };
  const auto overlay_on_screen = [&] {
    wait_until(screen_shows_overlay);
    return screen_shows_overlay();
  };
  ASSERT_TRUE(overlay_on_screen()) << "the compositing manager shows the overlay";
  ASSERT_TRUE(platform::x11::mark_excluded_from_capture(overlay, true));
  const auto [bx, by] = origin(below);
  // Each capture starts once the manager shows the overlay again: a capture tells that the
  // overlay is left out by the screen no longer showing what it showed before.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(shows_pattern(picture_of(json::parse(*capture_fullscreen(*desktop))), bx, by, 400, 300, 0, 0, 66)) << i;
    EXPECT_EQ(desktop->exclusion_doubt(), std::nullopt) << i;
    ASSERT_TRUE(overlay_on_screen()) << "the screen shows the overlay again after capture " << i;
  }
  auto direct = desktop->capture_area({0, 0, 1920, 1080}, platform::PixelTransfer::SharedMemoryFirst);
  ASSERT_TRUE(direct);
  EXPECT_TRUE(shows_pattern(*direct, bx, by, 400, 300, 0, 0, 66));
  EXPECT_EQ(desktop->exclusion_doubt(), std::nullopt);
  // Its frame has its shape and opacity back, and the manager draws it again.
  const xcb_window_t frame = outermost(c.get(), overlay);
  EXPECT_FALSE(shaped(c.get(), frame));
  auto* o = xcb_get_property_reply(
      c.get(),
      xcb_get_property(c.get(), 0, frame, x11_pattern::atom(c.get(), "_NET_WM_WINDOW_OPACITY"), XCB_ATOM_ANY, 0, 1),
      nullptr);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->type, XCB_ATOM_NONE) << "no opacity of its own before, none after";
  std::free(o);
  EXPECT_TRUE(overlay_on_screen());
  for (auto id : {overlay, below}) xcb_destroy_window(c.get(), id);
  c.sync();
}

// libxcb-randr 1.15 sends SetMonitor with a trailing part it leaves unset, so the request's length
// is whatever the stack held: the monitor is kept, dropped, or the connection closed. Sent whole here.
xcb_void_cookie_t define_monitor(xcb_connection_t* c, xcb_window_t root, const xcb_randr_monitor_info_t& info) {
  struct {
    std::uint8_t major_opcode = 0, minor_opcode = 0;  // xcb fills these and the length
    std::uint16_t length = 0;
    xcb_window_t window;
  } head{.window = root};
  xcb_randr_monitor_info_t body = info;
  body.nOutput = 0;
  iovec parts[4];
  parts[2] = {&head, sizeof head};
  parts[3] = {&body, sizeof body};
  xcb_protocol_request_t request{.count = 2, .ext = &xcb_randr_id, .opcode = XCB_RANDR_SET_MONITOR, .isvoid = 1};
  return {xcb_send_request(c, XCB_REQUEST_CHECKED, parts + 2, &request)};
}

TEST_F(WithoutWindowManager, TwoMonitorsThePrimaryOneOnTheRight) {
  Client& c = *client_;
  std::free(xcb_randr_query_version_reply(c.get(), xcb_randr_query_version(c.get(), 1, 5), nullptr));
  auto set_monitor = [&](const char* name, std::int16_t x, bool primary) {
    xcb_randr_monitor_info_t info{};
    info.name = x11_pattern::atom(c.get(), name);
    info.primary = primary;
    info.x = x;
    info.y = 0;
    info.width = 960;
    info.height = 1080;
    info.width_in_millimeters = 250;
    info.height_in_millimeters = 280;
    auto* err = xcb_request_check(c.get(), define_monitor(c.get(), c.screen().root, info));
    EXPECT_EQ(err, nullptr) << (err ? int(err->error_code) : 0) << " " << (err ? int(err->minor_code) : 0);
    std::free(err);
    return info.name;
  };
  const xcb_atom_t right = set_monitor("TEST-RIGHT", 960, true);
  const xcb_atom_t left = set_monitor("TEST-LEFT", 0, false);
  ASSERT_FALSE(xcb_connection_has_error(c.get()));

  const json screens = json::parse(*list_screens());
  const json* primary = nullptr;
  for (const auto& s : screens) {
    if (s["is_primary"] == true) primary = &s;
  }
  ASSERT_NE(primary, nullptr) << screens.dump();
  EXPECT_EQ((*primary)["id"], right);
  EXPECT_EQ((*primary)["x"], 960);
  EXPECT_EQ((*primary)["width"], 960);

  xcb_window_t id = c.show(spec(1200, 300, 200, 100, 55, "On the right"));
  wait_until([&] { return viewable(c.get(), id); });
  json full = json::parse(*capture_fullscreen());
  EXPECT_EQ(full["width"], 960);
  auto* t = xcb_translate_coordinates_reply(c.get(), xcb_translate_coordinates(c.get(), id, c.screen().root, 0, 0),
                                            nullptr);
  ASSERT_NE(t, nullptr);
  // The right monitor's picture starts at screen x 960.
  EXPECT_TRUE(shows_pattern(picture_of(full), static_cast<std::uint32_t>(t->dst_x - 960),
                            static_cast<std::uint32_t>(t->dst_y), 200, 100, 0, 0, 55));
  std::free(t);

  xcb_randr_delete_monitor(c.get(), c.screen().root, left);
  xcb_randr_delete_monitor(c.get(), c.screen().root, right);
  xcb_destroy_window(c.get(), id);
  c.sync();
}

// Screens of other depths: 16 bits a pixel (5-6-5), 24 in 32 and 30 (10 bits a channel).
TEST(OtherDepths, FullscreenCaptureReadsEveryTrueColorLayout) {
  for (const char* depth : {"16", "24", "30"}) {
    SCOPED_TRACE(std::string("depth ") + depth);
    auto session = testing::XvfbSession::start(false, std::string("640x480x") + depth);
    if (!session) GTEST_SKIP() << "Xvfb cannot be started here";
    Client c;
    const xcb_setup_t* setup = xcb_get_setup(c.get());
    const xcb_screen_t& screen = c.screen();
    const xcb_visualtype_t* visual = nullptr;
    for (auto d = xcb_screen_allowed_depths_iterator(&screen); d.rem; xcb_depth_next(&d)) {
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
        if (v.data->visual_id == screen.root_visual) visual = v.data;
      }
    }
    ASSERT_NE(visual, nullptr);
    int bpp = 0, pad = 32;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
      if (f.data->depth == screen.root_depth) bpp = f.data->bits_per_pixel, pad = f.data->scanline_pad;
    }
    // Red rises along x, green along y, blue alternates between none and full.
    const std::uint16_t w = 201, h = 101;
    auto channel = [](std::uint32_t mask, std::uint32_t num, std::uint32_t den) {
      const std::uint32_t max = mask >> std::countr_zero(mask);
      return (max * num / den) << std::countr_zero(mask);
    };
    const std::size_t stride = (std::size_t{w} * bpp + pad - 1) / pad * pad / 8;
    std::vector<std::uint8_t> data(stride * h);
    for (std::uint16_t y = 0; y < h; ++y) {
      for (std::uint16_t x = 0; x < w; ++x) {
        const std::uint32_t v = channel(visual->red_mask, x, w - 1) | channel(visual->green_mask, y, h - 1) |
                                channel(visual->blue_mask, (x + y) % 2, 1);
        for (int k = 0; k < bpp / 8; ++k) {
          const int shift = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST ? 8 * k : 8 * (bpp / 8 - 1 - k);
          data[y * stride + std::size_t{x} * (bpp / 8) + k] = static_cast<std::uint8_t>(v >> shift);
        }
      }
    }
    xcb_window_t win = xcb_generate_id(c.get());
    xcb_create_window(c.get(), XCB_COPY_FROM_PARENT, win, screen.root, 40, 30, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen.root_visual, 0, nullptr);
    xcb_map_window(c.get(), win);
    xcb_gcontext_t gc = xcb_generate_id(c.get());
    xcb_create_gc(c.get(), gc, win, 0, nullptr);
    for (std::uint16_t y = 0; y < h; y += 20) {
      const std::uint16_t rows = std::min<std::uint16_t>(20, static_cast<std::uint16_t>(h - y));
      xcb_put_image(c.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, win, gc, w, rows, 0, static_cast<std::int16_t>(y), 0,
                    screen.root_depth, static_cast<std::uint32_t>(stride * rows), &data[y * stride]);
    }
    c.sync();

    auto reply = capture_fullscreen();
    ASSERT_TRUE(reply) << reply.error();
    auto img = picture_of(json::parse(*reply));
    ASSERT_EQ(img.width, 640u);
    int worst = 0;
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        const auto* p = &img.pixels[((30 + y) * img.width + 40 + x) * 4];
        const int want[] = {static_cast<int>(255 * x / (w - 1)), static_cast<int>(255 * y / (h - 1)),
                            (x + y) % 2 ? 255 : 0, 255};
        for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(p[k] - want[k]));
      }
    }
    // A channel of 5 bits holds every eighth 8-bit value: up to 8 away from the ideal ramp.
    EXPECT_LE(worst, std::string(depth) == "16" ? 9 : 1);
  }
}

}  // namespace
}  // namespace tindrel::capture
