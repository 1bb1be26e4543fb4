// Full-screen capture as the user waits for it: the capture_fullscreen command (connection,
// shared-memory grab, RGBA, fast PNG, Base64, reply) on a 1920x1080 screen of code, text and
// a photo-like area, against the naive path (GetImage through the socket, zlib's default
// level with every row filter) on the same screen. Runs on a private Xvfb.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <random>

#include "../app/tests/support/xvfb_session.hpp"
#include "capture/commands.hpp"
#include "capture/png_base64.hpp"
#include "core/base64.hpp"
#include "platform/desktop_capture.hpp"

namespace {

using namespace tindrel;

constexpr std::uint16_t kW = 1920, kH = 1080;

std::uint32_t rgb(int r, int g, int b) {
  auto c = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); };
  return (c(r) << 16) | (c(g) << 8) | c(b);
}

// An editor with syntax-coloured text, a side bar, a title bar and a photograph.
std::vector<std::uint32_t> screen_picture() {
  std::vector<std::uint32_t> px(std::size_t{kW} * kH, rgb(30, 30, 30));
  std::mt19937 rng(7);
  const std::uint32_t palette[] = {rgb(212, 212, 212), rgb(86, 156, 214), rgb(206, 145, 120),
                                   rgb(106, 153, 85),  rgb(197, 134, 192), rgb(220, 220, 170)};
  auto glyph_row = [&](int x0, int x1, int y0, bool side) {
    int x = x0 + static_cast<int>(rng() % 40);
    while (x < x1 - 80) {
      const int letters = 2 + static_cast<int>(rng() % 9);
      const std::uint32_t colour = side ? rgb(180, 180, 180) : palette[rng() % 6];
      for (int l = 0; l < letters && x < x1 - 8; ++l, x += 8) {
        const std::uint32_t bits = static_cast<std::uint32_t>(rng());
        for (int gy = 2; gy < 14; ++gy) {
          for (int gx = 1; gx < 7; ++gx) {
            if ((bits >> ((gy * 7 + gx) % 32)) & 1u) px[std::size_t(y0 + gy) * kW + x + gx] = colour;
          }
        }
      }
      x += 8;
    }
  };
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < kW; ++x) px[std::size_t(y) * kW + x] = rgb(50 + y, 50 + y, 60 + y);
  }
  for (int y = 32; y < kH; ++y) {
    for (int x = 0; x < 300; ++x) px[std::size_t(y) * kW + x] = rgb(37, 37, 38);
  }
  for (int y = 40; y + 18 < kH; y += 18) {
    glyph_row(10, 300, y, true);
    if (rng() % 5) glyph_row(360, 1250, y, false);
  }
  for (int y = 100; y < 620; ++y) {
    for (int x = 1300; x < 1900; ++x) {
      const double v = 128 + 60 * std::sin(x * 0.013) * std::cos(y * 0.017) + 40 * std::sin((x + y) * 0.031);
      const int n = static_cast<int>(rng() % 17) - 8;
      px[std::size_t(y) * kW + x] = rgb(static_cast<int>(v) + n, static_cast<int>(v * 0.8) + n, static_cast<int>(v * 0.6) + n);
    }
  }
  return px;
}

// The private server with the picture as the root window's background.
struct Screen {
  std::unique_ptr<testing::XvfbSession> session = testing::XvfbSession::start(false);
  Screen() {
    if (!session) return;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_pixmap_t pm = xcb_generate_id(c);
    xcb_create_pixmap(c, s->root_depth, pm, s->root, kW, kH);
    xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pm, 0, nullptr);
    auto px = screen_picture();
    for (int y = 0; y < kH; y += 8) {
      xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pm, gc, kW, 8, 0, static_cast<std::int16_t>(y), 0, s->root_depth,
                    kW * 8 * 4, reinterpret_cast<const std::uint8_t*>(&px[std::size_t(y) * kW]));
    }
    const std::uint32_t v[] = {pm};
    xcb_change_window_attributes(c, s->root, XCB_CW_BACK_PIXMAP, v);
    xcb_clear_area(c, 0, s->root, 0, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // Keep the connection: the background goes when its owner disconnects.
    conn = c;
  }
  ~Screen() {
    if (conn) xcb_disconnect(conn);
  }
  xcb_connection_t* conn = nullptr;
};

Screen& screen() {
  static Screen s;
  return s;
}

void CaptureFullscreenCommand(benchmark::State& state) {
  if (!screen().session) return state.SkipWithError("Xvfb cannot be started");
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto reply = capture::capture_fullscreen();
    if (!reply) return state.SkipWithError(reply.error().c_str());
    bytes = reply->size();
    benchmark::DoNotOptimize(reply);
  }
  state.counters["reply_KB"] = static_cast<double>(bytes) / 1024;
}

void NaivePath(benchmark::State& state) {
  if (!screen().session) return state.SkipWithError("Xvfb cannot be started");
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto desktop = platform::DesktopCapture::connect();
    auto img = desktop->capture_area({0, 0, kW, kH}, platform::PixelTransfer::SocketOnly);
    if (!img) return state.SkipWithError(img.error().c_str());
    auto png = capture::encode_png(*img, {6, PNG_ALL_FILTERS});
    auto text = core::base64::encode(std::span<const std::uint8_t>(png->data(), png->size()));
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["reply_KB"] = static_cast<double>(bytes) / 1024;
}

// The stages alone, to see where the time goes.
void GrabSharedMemory(benchmark::State& state) {
  if (!screen().session) return state.SkipWithError("Xvfb cannot be started");
  auto desktop = platform::DesktopCapture::connect();
  for (auto _ : state) benchmark::DoNotOptimize(desktop->capture_area({0, 0, kW, kH}, platform::PixelTransfer::SharedMemoryFirst));
}
void GrabSocket(benchmark::State& state) {
  if (!screen().session) return state.SkipWithError("Xvfb cannot be started");
  auto desktop = platform::DesktopCapture::connect();
  for (auto _ : state) benchmark::DoNotOptimize(desktop->capture_area({0, 0, kW, kH}, platform::PixelTransfer::SocketOnly));
}
void EncodePng(benchmark::State& state) {
  if (!screen().session) return state.SkipWithError("Xvfb cannot be started");
  auto img = platform::DesktopCapture::connect()->capture_area({0, 0, kW, kH}, platform::PixelTransfer::SharedMemoryFirst);
  const int level = static_cast<int>(state.range(0));
  const int filters = static_cast<int>(state.range(1));
  std::size_t size = 0;
  for (auto _ : state) {
    auto png = capture::encode_png(*img, {level, filters});
    size = png->size();
    benchmark::DoNotOptimize(png);
  }
  state.counters["png_KB"] = static_cast<double>(size) / 1024;
}
void Base64OfPng(benchmark::State& state) {
  if (!screen().session) return state.SkipWithError("Xvfb cannot be started");
  auto img = platform::DesktopCapture::connect()->capture_area({0, 0, kW, kH}, platform::PixelTransfer::SharedMemoryFirst);
  auto png = capture::encode_png(*img);
  for (auto _ : state) benchmark::DoNotOptimize(core::base64::encode(std::span<const std::uint8_t>(png->data(), png->size())));
}

BENCHMARK(CaptureFullscreenCommand)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(20)->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(NaivePath)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(20)->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(GrabSharedMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GrabSocket)->Unit(benchmark::kMillisecond)->UseRealTime();
// Level 1 with no/left filters (what the command uses), with the left filter only, with every
// filter, and zlib's default level with every filter.
BENCHMARK(EncodePng)
    ->Args({1, PNG_FILTER_NONE | PNG_FILTER_SUB})
    ->Args({1, PNG_FILTER_SUB})
    ->Args({1, PNG_ALL_FILTERS})
    ->Args({6, PNG_ALL_FILTERS})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Base64OfPng)->Unit(benchmark::kMillisecond);

}  // namespace
