#include "platform/desktop_capture.hpp"

#include <limits>

#include <fmt/format.h>

#include "platform/x11/capture_exclusion.hpp"
#include "platform/x11/grab.hpp"
#include "platform/x11/screens.hpp"
#include "platform/x11/windows.hpp"

namespace tindrel::platform {
namespace {

// X11 coordinates and sizes are 16-bit on the wire.
DesktopResult<x11::Area> area_of(std::int64_t x, std::int64_t y, std::uint64_t w, std::uint64_t h) {
  using L16 = std::numeric_limits<std::int16_t>;
  if (x < L16::min() || x > L16::max() || y < L16::min() || y > L16::max() || w == 0 || h == 0 ||
      w > std::numeric_limits<std::uint16_t>::max() || h > std::numeric_limits<std::uint16_t>::max()) {
    return std::unexpected(std::string("the area lies outside the X screen"));
  }
  return x11::Area{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w),
                   static_cast<std::uint16_t>(h)};
}

class X11DesktopCapture final : public DesktopCapture {
 public:
  X11DesktopCapture() : conn_(x11::Connection::open()) {}

  DesktopResult<std::vector<DisplayArea>> displays() override {
    if (!conn_) return std::unexpected(conn_.error());
    auto monitors = x11::list_monitors(*conn_);
    if (!monitors) return std::unexpected(monitors.error());
    std::vector<DisplayArea> out;
    for (const auto& m : *monitors) out.push_back(DisplayArea{m.id, m.x, m.y, m.width, m.height, m.primary});
    return out;
  }

  DesktopResult<std::vector<TopLevelWindow>> windows() override {
    if (!conn_) return std::unexpected(conn_.error());
    auto ids = x11::list_top_level_windows(*conn_);
    if (!ids) return std::unexpected(ids.error());
    std::vector<TopLevelWindow> out;
    for (auto& d : x11::describe_windows(*conn_, *ids)) {
      TopLevelWindow w{d.id, std::move(d.title), std::move(d.app_name), ScreenRect{}, d.on_screen, d.pid};
      if (d.outer) {
        w.outer = ScreenRect{d.outer->x, d.outer->y, d.outer->width, d.outer->height};
      } else {
        w.outer = std::unexpected(d.outer.error());
      }
      out.push_back(std::move(w));
    }
    return out;
  }

  DesktopResult<RgbaImage> capture_area(ScreenRect r, PixelTransfer transfer) override {
    RgbaImage out;
    auto done = capture_area_rows(r, transfer, [&](const PixelRows& rows) {
      out = x11::take_image(rows.width, rows.height);
      rows.write(0, rows.height, out.pixels.data(), std::size_t{rows.width} * 4);
    });
    if (!done) return std::unexpected(done.error());
    return out;
  }

  DesktopResult<void> capture_area_rows(ScreenRect r, PixelTransfer transfer,
                                        const std::function<void(const PixelRows&)>& use) override {
    if (!conn_) return std::unexpected(conn_.error());
    auto area = area_of(r.x, r.y, r.width, r.height);
    if (!area) return std::unexpected(area.error());
    auto hidden = x11::HiddenForCapture::hide(*conn_, x11::Rect{r.x, r.y, r.width, r.height});
    note(hidden);
    return x11::grab_rows(*conn_, conn_->root(), *area,
                          transfer == PixelTransfer::SocketOnly ? x11::Transfer::SocketOnly
                                                                : x11::Transfer::SharedMemoryFirst,
                          [&] { hidden.restore(); }, use);
  }

  // The client area straight from the window: it must be mapped and wholly on the screen,
  // else the server refuses.
  DesktopResult<RgbaImage> capture_window(std::uint32_t id) override {
    if (!conn_) return std::unexpected(conn_.error());
    xcb_generic_error_t* err = nullptr;
    auto geometry = x11::own(xcb_get_geometry_reply(conn_->get(), xcb_get_geometry(conn_->get(), id), &err));
    auto error = x11::own(err);
    if (!geometry) return std::unexpected(error ? x11::error_text(*error) : std::string("the window is gone"));
    // Where it lies on the screen, for the program's own windows that may cover it.
    auto origin = x11::own(xcb_translate_coordinates_reply(
        conn_->get(), xcb_translate_coordinates(conn_->get(), id, conn_->root(), 0, 0), nullptr));
    auto hidden = x11::HiddenForCapture::hide(
        *conn_, origin ? x11::Rect{origin->dst_x, origin->dst_y, geometry->width, geometry->height} : x11::Rect{});
    note(hidden);
    return x11::grab_rgba(*conn_, id, x11::Area{0, 0, geometry->width, geometry->height},
                          x11::Transfer::SharedMemoryFirst, [&] { hidden.restore(); });
  }

  void recycle(RgbaImage&& image) override { x11::recycle(std::move(image)); }

  std::optional<std::string> exclusion_doubt() const override { return doubt_; }

 private:
  void note(const x11::HiddenForCapture& hidden) {
    doubt_.reset();
    if (hidden.hid_any() && !hidden.left_out()) {
      doubt_ = fmt::format("the screen still showed it {} ms after it was hidden",
                           std::chrono::duration_cast<std::chrono::milliseconds>(hidden.waited()).count());
    }
  }
  x11::Result<x11::Connection> conn_;
  std::optional<std::string> doubt_;
};

}  // namespace

std::unique_ptr<DesktopCapture> DesktopCapture::connect() { return std::make_unique<X11DesktopCapture>(); }

}  // namespace tindrel::platform
