/*
 * Lists displays and windows and takes pictures of them over one X connection held for the
 * object's life. A capture checks its area or window, hides the program's own marked windows,
 * grabs the pixels and puts the windows back once the server has answered. `note` records before
 * the grab whether the hiding worked, and `noted` logs that doubt when the public capture has its
 * result.
 */
#include "platform/x11/desktop_capture.hpp"

#include <unistd.h>

#include <limits>

#include <fmt/format.h>

#include "core/log.hpp"
#include "platform/x11/grab.hpp"
#include "platform/x11/hidden_for_capture.hpp"
#include "platform/x11/screens.hpp"
#include "platform/x11/windows.hpp"

namespace tindrel::platform {
namespace {

spdlog::logger& log() { return core::log::target("tindrel_app_lib::capture"); }

// X11 coordinates and sizes are 16-bit on the wire.
DesktopResult<x11::Area> area_of(std::int64_t x, std::int64_t y, std::uint64_t w, std::uint64_t h) {
  using L16 = std::numeric_limits<std::int16_t>;
  // Tested on the wide types, before the casts below could wrap: a width of 70000 would become
  // 4464. An empty area is refused here too.
  if (x < L16::min() || x > L16::max() || y < L16::min() || y > L16::max() || w == 0 || h == 0 ||
      w > std::numeric_limits<std::uint16_t>::max() || h > std::numeric_limits<std::uint16_t>::max()) {
    return std::unexpected(std::string("the area lies outside the X screen"));
  }
  return x11::Area{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w),
                   static_cast<std::uint16_t>(h)};
}

DesktopResult<ScreenRect> area_of(const DisplayArea& d) {
  if (!d.x || !d.y || !d.width || !d.height) return std::unexpected(std::string("the display's area is unknown"));
  return ScreenRect{*d.x, *d.y, *d.width, *d.height};
}

}  // namespace

std::unique_ptr<X11DesktopCapture> X11DesktopCapture::open(x11::RedrawWait wait) {
  return std::make_unique<X11DesktopCapture>(wait);
}

// A failed connection does not fail the construction: `conn_` keeps the error, and the calls that
// need the server return it.
X11DesktopCapture::X11DesktopCapture(x11::RedrawWait wait)
    : conn_(x11::Connection::open()), wait_(wait), own_pid_(::getpid()) {}

DesktopResult<std::vector<DisplayArea>> X11DesktopCapture::displays() {
  if (!conn_) return std::unexpected(conn_.error());
  auto monitors = x11::list_monitors(*conn_);
  if (!monitors) return std::unexpected(monitors.error());
  std::vector<DisplayArea> out;
  for (const auto& m : *monitors) out.push_back(DisplayArea{m.id, m.x, m.y, m.width, m.height, m.primary});
  return out;
}

DesktopResult<std::vector<TopLevelWindow>> X11DesktopCapture::windows() {
  if (!conn_) return std::unexpected(conn_.error());
  auto ids = x11::list_top_level_windows(*conn_);
  if (!ids) return std::unexpected(ids.error());
  std::vector<TopLevelWindow> out;
  for (auto& d : x11::describe_windows(*conn_, *ids)) {
    TopLevelWindow w;
    w.id = d.id;
    w.title = std::move(d.title);
    w.app_name = std::move(d.app_name);
    w.on_screen = d.on_screen;
    // A window that names no process counts as not our own.
    w.own = d.pid && *d.pid == static_cast<std::uint32_t>(own_pid_);
    if (d.outer) {
      w.x = d.outer->x, w.y = d.outer->y, w.width = d.outer->width, w.height = d.outer->height;
    } else {
      // The window stays in the list when its rectangle could not be read; each of the four fields
      // carries the reason instead.
      w.x = w.y = std::unexpected(d.outer.error());
      w.width = w.height = std::unexpected(d.outer.error());
    }
    out.push_back(std::move(w));
  }
  return out;
}

DesktopResult<RgbaImage> X11DesktopCapture::capture_display(const DisplayArea& display) {
  auto area = area_of(display);
  if (!area) return std::unexpected(area.error());
  return noted(capture_area(*area, PixelTransfer::SharedMemoryFirst));
}

DesktopResult<void> X11DesktopCapture::capture_display_rows(const DisplayArea& display,
                                                            const std::function<void(const PixelRows&)>& use) {
  auto area = area_of(display);
  if (!area) return std::unexpected(area.error());
  return noted(capture_area_rows(*area, PixelTransfer::SharedMemoryFirst, use));
}

DesktopResult<RgbaImage> X11DesktopCapture::capture_window(const TopLevelWindow& window) {
  return noted(capture_window(window.id));
}

void X11DesktopCapture::recycle(RgbaImage&& image) { x11::recycle(std::move(image)); }

DesktopResult<RgbaImage> X11DesktopCapture::capture_area(ScreenRect r, PixelTransfer transfer) {
  RgbaImage out;
  // The callback runs before `capture_area_rows` returns, so it can fill the local `out`. Rows are
  // packed without padding at 4 bytes a pixel: 1920 pixels take 7680 bytes.
  auto done = capture_area_rows(r, transfer, [&](const PixelRows& rows) {
    out = x11::take_image(rows.width, rows.height);
    rows.write(0, rows.height, out.pixels.data(), std::size_t{rows.width} * 4);
  });
  if (!done) return std::unexpected(done.error());
  return out;
}

DesktopResult<void> X11DesktopCapture::capture_area_rows(ScreenRect r, PixelTransfer transfer,
                                                         const std::function<void(const PixelRows&)>& use) {
  if (!conn_) return std::unexpected(conn_.error());
  // Checked ahead of the hide, so a refused area leaves the windows untouched.
  auto area = area_of(r.x, r.y, r.width, r.height);
  if (!area) return std::unexpected(area.error());
  auto hidden = x11::HiddenForCapture::hide(*conn_, x11::Rect{r.x, r.y, r.width, r.height}, wait_);
  note(hidden);
  // `restore` runs once the server has answered and before `use` converts the rows, which keeps
  // the windows away only briefly. If the grab ends without reaching it, the destructor of
  // `hidden` puts them back; a second call finds nothing left to do.
  return x11::grab_rows(
      *conn_, conn_->root(), *area,
      transfer == PixelTransfer::SocketOnly ? x11::Transfer::SocketOnly : x11::Transfer::SharedMemoryFirst,
      [&] { hidden.restore(); }, use);
}

DesktopResult<RgbaImage> X11DesktopCapture::capture_window(std::uint32_t id) {
  if (!conn_) return std::unexpected(conn_.error());
  xcb_generic_error_t* err = nullptr;
  auto geometry = x11::own(xcb_get_geometry_reply(conn_->get(), xcb_get_geometry(conn_->get(), id), &err));
  auto error = x11::own(err);
  if (!geometry) return std::unexpected(error ? x11::error_text(*error) : std::string("the window is gone"));
  // Where it lies on the screen, for the program's own windows that may cover it.
  auto origin = x11::own(xcb_translate_coordinates_reply(
      conn_->get(), xcb_translate_coordinates(conn_->get(), id, conn_->root(), 0, 0), nullptr));
  // The hide works in root coordinates, hence the translated origin. When that could not be had, a
  // default rectangle is passed and the grab still goes on.
  auto hidden = x11::HiddenForCapture::hide(
      *conn_, origin ? x11::Rect{origin->dst_x, origin->dst_y, geometry->width, geometry->height} : x11::Rect{}, wait_);
  note(hidden);
  // The grab counts from the window's own inside corner, so it starts at 0,0 wherever the window
  // lies on the screen.
  return x11::grab_rgba(*conn_, id, x11::Area{0, 0, geometry->width, geometry->height},
                        x11::Transfer::SharedMemoryFirst, [&] { hidden.restore(); });
}

void X11DesktopCapture::note(const x11::HiddenForCapture& hidden) {
  // The doubt belongs to the latest hide, so an earlier one is dropped even when nothing had to be
  // hidden this time.
  doubt_.reset();
  if (hidden.hid_any() && !hidden.left_out()) {
    doubt_ = fmt::format("the screen still showed it {} ms after it was hidden",
                         std::chrono::duration_cast<std::chrono::milliseconds>(hidden.waited()).count());
  }
}

// Takes the result of a capture already made, because `doubt_` is set in the course of it. Error
// or picture, the result passes through unchanged.
template <typename T>
DesktopResult<T> X11DesktopCapture::noted(DesktopResult<T> image) {
  if (doubt_) log().warn("The overlay may show in this capture: {}", *doubt_);
  return image;
}

}  // namespace tindrel::platform
