// Full-screen capture as the user waits for it: the capture_fullscreen command (connection,
// shared-memory grab, rows converted into the compressor's buffer, PNG, Base64, reply) on a
// screen of code, text and a photo-like area at 1920x1080 and 3840x2160, beside its floor in the
// same run (Floor: a memcpy of the RGBA and ISA-L's level 1 of it, the command's own compressor
// at the command's level, one thread), its stages, zlib's level 1 and libpng's writer at the
// same settings for comparison, and the naive path (GetImage through the socket, zlib's default
// level with every row filter). Runs on a private Xvfb. CPU is the process's, over all its
// threads. With CAPTURE_FLOOR_PNG set, FloorOfPicture is the same floor of that PNG's pixels:
// bench/system_figures.mjs sets it to what the program's page got from its own capture.
#include <benchmark/benchmark.h>
#include <isa-l/igzip_lib.h>
#include <png.h>
#include <zlib.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include <fmt/format.h>

#include "../app/tests/support/xvfb_session.hpp"
#include "capture/commands.hpp"
#include "capture/png_base64.hpp"
#include "capture/png_writer.hpp"
#include "core/base64.hpp"
#include "platform/x11/desktop_capture.hpp"
#include "platform/x11/hidden_for_capture.hpp"

namespace {

using namespace tindrel;

std::uint32_t rgb(int r, int g, int b) {
  auto c = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); };
  return (c(r) << 16) | (c(g) << 8) | c(b);
}

// An editor with syntax-coloured text, a side bar, a title bar and a photograph.
std::vector<std::uint32_t> screen_picture(int kW, int kH) {
  std::vector<std::uint32_t> px(static_cast<std::size_t>(kW) * static_cast<std::size_t>(kH), rgb(30, 30, 30));
  std::mt19937 rng(7);
  const std::uint32_t palette[] = {rgb(212, 212, 212), rgb(86, 156, 214),  rgb(206, 145, 120),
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
    if (rng() % 5) glyph_row(360, kW * 2 / 3 - 50, y, false);
  }
  for (int y = kH / 10; y < kH * 6 / 10; ++y) {
    for (int x = kW * 2 / 3; x < kW - 20; ++x) {
      const double v = 128 + 60 * std::sin(x * 0.013) * std::cos(y * 0.017) + 40 * std::sin((x + y) * 0.031);
      const int n = static_cast<int>(rng() % 17) - 8;
      px[std::size_t(y) * kW + x] = rgb(static_cast<int>(v) + n, static_cast<int>(v * 0.8) + n,
                                        static_cast<int>(v * 0.6) + n);
    }
  }
  return px;
}

// A private server of that size with the picture as the root window's background.
struct Screen {
  std::uint16_t kW, kH;
  std::unique_ptr<testing::XvfbSession> session;
  Screen(std::uint16_t w, std::uint16_t h)
      : kW(w), kH(h), session(testing::XvfbSession::start(false, fmt::format("{}x{}x24", w, h))) {
    if (!session) return;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_pixmap_t pm = xcb_generate_id(c);
    xcb_create_pixmap(c, s->root_depth, pm, s->root, kW, kH);
    xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pm, 0, nullptr);
    auto px = screen_picture(kW, kH);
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

// One server at a time: the benchmarks of one size run one after another.
Screen& screen(const benchmark::State& state) {
  static std::unique_ptr<Screen> s;
  const auto w = static_cast<std::uint16_t>(state.range(0)), h = static_cast<std::uint16_t>(state.range(1));
  if (!s || s->kW != w || s->kH != h) {
    s.reset();
    s = std::make_unique<Screen>(w, h);
  }
  return *s;
}

struct Sink {
  std::vector<unsigned char>* out;
  char message[256];
};

void on_write(png_structp png, png_bytep data, png_size_t n) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  bool grown = true;
  try {
    sink->out->insert(sink->out->end(), data, data + n);
  } catch (...) {
    grown = false;
  }
  if (!grown) png_error(png, "out of memory");
}

void on_flush(png_structp) {}

void on_error(png_structp png, png_const_charp message) {
  auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
  std::strncpy(sink->message, message ? message : "unknown libpng error", sizeof sink->message - 1);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// No C++ object lives in this frame: libpng leaves it by longjmp on errors.
bool write_png(png_structp png, png_infop info, Sink* sink, const platform::RgbaImage* image, png_bytepp rows,
               int level, int filters) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, sink, on_write, on_flush);
  png_set_IHDR(png, info, image->width, image->height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, level);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
  png_set_compression_buffer_size(png, 1 << 18);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

// libpng's writer at a level and a set of row filters, for comparison.
std::expected<std::vector<unsigned char>, std::string> libpng_encode(const platform::RgbaImage& image, int level,
                                                                     int filters) {
  if (image.width == 0 || image.height == 0) return std::unexpected(std::string("the image is empty"));
  if (image.pixels.size() != std::size_t{image.width} * image.height * 4) {
    return std::unexpected(std::string("the image's pixel data does not match its size"));
  }
  std::vector<unsigned char> out;
  out.reserve(image.pixels.size() / 6);
  Sink sink{&out, {}};
  std::vector<png_bytep> rows(image.height);
  auto* base = const_cast<png_bytep>(image.pixels.data());
  for (std::uint32_t r = 0; r < image.height; ++r) rows[r] = base + std::size_t{r} * image.width * 4;

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
  if (!png) return std::unexpected(std::string("cannot create the PNG writer"));
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return std::unexpected(std::string("cannot create the PNG writer"));
  }
  const bool written = write_png(png, info, &sink, &image, rows.data(), level, filters);
  png_destroy_write_struct(&png, &info);
  if (!written) return std::unexpected(std::string(sink.message));
  return out;
}

long minor_faults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

void CaptureFullscreenCommand(benchmark::State& state) {
  if (!screen(state).session) return state.SkipWithError("Xvfb cannot be started");
  std::size_t bytes = 0;
  long faults = 0;
  for (auto _ : state) {
    const long before = minor_faults();
    auto reply = capture::capture_fullscreen();
    faults += minor_faults() - before;
    if (!reply) return state.SkipWithError(reply.error().c_str());
    bytes = reply->size();
    benchmark::DoNotOptimize(reply);
  }
  state.counters["reply_KB"] = static_cast<double>(bytes) / 1024;
  state.counters["page_faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}

// The same with one of the program's own windows (marked excluded) over the screen: the grab
// waits for what it covers to be drawn again. The difference is the time the window is away.
void CaptureFullscreenOwnWindowHidden(benchmark::State& state) {
  if (!screen(state).session) return state.SkipWithError("Xvfb cannot be started");
  xcb_connection_t* c = screen(state).conn;
  const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t w = xcb_generate_id(c);
  const std::uint32_t black = s->black_pixel;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, s->root, 700, 150, 480, 756, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    s->root_visual, XCB_CW_BACK_PIXEL, &black);
  const auto pid = static_cast<std::uint32_t>(getpid());
  auto* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 11, "_NET_WM_PID"), nullptr);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, a->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
  std::free(a);
  xcb_map_window(c, w);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  if (!platform::x11::mark_excluded_from_capture(w, true)) return state.SkipWithError("cannot mark the window");
  for (auto _ : state) benchmark::DoNotOptimize(capture::capture_fullscreen());
  xcb_destroy_window(c, w);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

platform::RgbaImage grabbed(const benchmark::State& state) {
  auto img = platform::X11DesktopCapture::open()->capture_area(
      {0, 0, static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1))},
      platform::PixelTransfer::SharedMemoryFirst);
  return img ? std::move(*img) : platform::RgbaImage{};
}

// For comparison: a copy and zlib's fastest level, one thread (not the command's compressor).
void ZlibLevel1(benchmark::State& state) {
  if (!screen(state).session) return state.SkipWithError("Xvfb cannot be started");
  const auto img = grabbed(state);
  std::vector<unsigned char> copy(img.pixels.size());
  std::vector<unsigned char> out(compressBound(img.pixels.size()));
  std::size_t size = 0;
  for (auto _ : state) {
    std::memcpy(copy.data(), img.pixels.data(), copy.size());
    uLongf n = out.size();
    compress2(out.data(), &n, copy.data(), copy.size(), 1);
    size = n;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["zlib_KB"] = static_cast<double>(size) / 1024;
}

// The floor: copy the picture once and compress it with the command's compressor at its level
// (ISA-L's fastest), one thread.
void floor_of(benchmark::State& state, const platform::RgbaImage& img) {
  std::vector<unsigned char> copy(img.pixels.size());
  std::vector<unsigned char> out(compressBound(img.pixels.size()));
  std::vector<std::uint8_t> level_buf(ISAL_DEF_LVL1_DEFAULT);
  std::size_t size = 0;
  for (auto _ : state) {
    std::memcpy(copy.data(), img.pixels.data(), copy.size());
    isal_zstream zs;
    isal_deflate_stateless_init(&zs);
    zs.level = 1;
    zs.level_buf = level_buf.data();
    zs.level_buf_size = static_cast<std::uint32_t>(level_buf.size());
    zs.gzip_flag = IGZIP_ZLIB;
    zs.end_of_stream = 1;
    zs.next_in = copy.data();
    zs.avail_in = static_cast<std::uint32_t>(copy.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<std::uint32_t>(out.size());
    if (isal_deflate_stateless(&zs) != COMP_OK) return state.SkipWithError("ISA-L failed");
    size = zs.total_out;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["deflate_KB"] = static_cast<double>(size) / 1024;
}

void Floor(benchmark::State& state) {
  if (!screen(state).session) return state.SkipWithError("Xvfb cannot be started");
  floor_of(state, grabbed(state));
}

// The floor of a capture the program made elsewhere (bench/system_figures.mjs: the page's own
// call on its busy screen), of the very pixels it sent: CAPTURE_FLOOR_PNG names its PNG file.
std::expected<platform::RgbaImage, std::string> read_picture(const std::string& file) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, file.c_str())) return std::unexpected(std::string("cannot read the PNG"));
  png.format = PNG_FORMAT_RGBA;
  platform::RgbaImage img{png.width, png.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(png))};
  if (!png_image_finish_read(&png, nullptr, img.pixels.data(), 0, nullptr)) {
    return std::unexpected(std::string("cannot decode the PNG"));
  }
  return img;
}

void FloorOfPicture(benchmark::State& state, const std::string& file) {
  auto img = read_picture(file);
  if (!img) return state.SkipWithError(img.error().c_str());
  floor_of(state, *img);
}

// The command's encoding of those pixels beside it: the PNG's Base64 written into a reply's
// text, on one strip a core (range 0) or one strip (1).
void EncodeOfPicture(benchmark::State& state, const std::string& file) {
  auto img = read_picture(file);
  if (!img) return state.SkipWithError(img.error().c_str());
  const auto rows = platform::rows_of(*img);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text;
    auto png = capture::append_png_base64(rows, text, 0, static_cast<unsigned>(state.range(0)));
    if (!png) return state.SkipWithError(png.error().c_str());
    bytes = *png;
    benchmark::DoNotOptimize(text);
  }
  state.counters["png_KB"] = static_cast<double>(bytes) / 1024;
}
[[maybe_unused]] const bool kFloorOfPicture = [] {
  const char* file = std::getenv("CAPTURE_FLOOR_PNG");
  if (file && *file) {
    benchmark::RegisterBenchmark("FloorOfPicture", FloorOfPicture, std::string(file))
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
    benchmark::RegisterBenchmark("EncodeOfPicture", EncodeOfPicture, std::string(file))
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
  }
  return true;
}();

void NaivePath(benchmark::State& state) {
  if (!screen(state).session) return state.SkipWithError("Xvfb cannot be started");
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto desktop = platform::X11DesktopCapture::open();
    auto img = desktop->capture_area(
        {0, 0, static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1))},
        platform::PixelTransfer::SocketOnly);
    if (!img) return state.SkipWithError(img.error().c_str());
    auto png = libpng_encode(*img, 6, PNG_ALL_FILTERS);
    auto text = core::base64::encode(std::span<const std::uint8_t>(png->data(), png->size()));
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["reply_KB"] = static_cast<double>(bytes) / 1024;
}

// The stages alone, to see where the time goes: a grab with its conversion to RGBA,
void GrabSharedMemory(benchmark::State& state) {
  if (!screen(state).session) return state.SkipWithError("Xvfb cannot be started");
  for (auto _ : state) benchmark::DoNotOptimize(grabbed(state));
}
// the PNG with one strip a core and with a single strip,
void EncodePng(benchmark::State& state) {
  if (!screen(state).session) return state.SkipWithError("Xvfb cannot be started");
  const auto img = grabbed(state);
  std::size_t size = 0;
  for (auto _ : state) {
    auto png = capture::encode_png(img, static_cast<unsigned>(state.range(2)));
    size = png->size();
    benchmark::DoNotOptimize(png);
  }
  state.counters["png_KB"] = static_cast<double>(size) / 1024;
}
// libpng's writer at the same level and filters,
void LibpngEncode(benchmark::State& state) {
  if (!screen(state).session) return state.SkipWithError("Xvfb cannot be started");
  const auto img = grabbed(state);
  std::size_t size = 0;
  for (auto _ : state) {
    auto png = libpng_encode(img, 1, PNG_FILTER_NONE | PNG_FILTER_SUB);
    size = png->size();
    benchmark::DoNotOptimize(png);
  }
  state.counters["png_KB"] = static_cast<double>(size) / 1024;
}
// and the Base64 text of the PNG.
void Base64OfPng(benchmark::State& state) {
  if (!screen(state).session) return state.SkipWithError("Xvfb cannot be started");
  auto png = capture::encode_png(grabbed(state));
  for (auto _ : state)
    benchmark::DoNotOptimize(core::base64::encode(std::span<const std::uint8_t>(png->data(), png->size())));
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}

// Grouped by size: each size has its own server.
#define AT(w, h)                                                        \
  BENCHMARK(Floor)->Args({w, h})->Apply(Sizes);                         \
  BENCHMARK(ZlibLevel1)->Args({w, h})->Apply(Sizes);                    \
  BENCHMARK(CaptureFullscreenCommand)                                   \
      ->Args({w, h})                                                    \
      ->Apply(Sizes)                                                    \
      ->Iterations(1)                                                   \
      ->Repetitions(20)                                                 \
      ->ReportAggregatesOnly(true);                                     \
  BENCHMARK(CaptureFullscreenOwnWindowHidden)                           \
      ->Args({w, h})                                                    \
      ->Apply(Sizes)                                                    \
      ->Iterations(1)                                                   \
      ->Repetitions(20)                                                 \
      ->ReportAggregatesOnly(true);                                     \
  BENCHMARK(GrabSharedMemory)->Args({w, h})->Apply(Sizes);              \
  BENCHMARK(EncodePng)->Args({w, h, 0})->Args({w, h, 1})->Apply(Sizes); \
  BENCHMARK(LibpngEncode)->Args({w, h})->Apply(Sizes);                  \
  BENCHMARK(Base64OfPng)->Args({w, h})->Apply(Sizes);
AT(1920, 1080)
BENCHMARK(NaivePath)->Args({1920, 1080})->Apply(Sizes)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
AT(3840, 2160)

}  // namespace
