#pragma once
// What the capture commands need of the desktop, without X11 types: displays, top-level windows
// and their pictures. Every property may fail on its own (a window can close between two
// questions). Implemented over X11 (platform/x11/desktop_capture.hpp), over the Screenshot portal
// in a Wayland session (platform/portal_desktop_capture.hpp) and in memory by tests.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/pixel_rows.hpp"
#include "platform/rgba_image.hpp"

namespace tindrel::platform {

template <class T>
using DesktopResult = std::expected<T, std::string>;

struct DisplayArea {
  std::uint32_t id = 0;
  DesktopResult<std::int32_t> x{0}, y{0};
  DesktopResult<std::uint32_t> width{0}, height{0};
  DesktopResult<bool> is_primary{false};
};

struct TopLevelWindow {
  std::uint32_t id = 0;
  DesktopResult<std::string> title;  // empty when the window has none
  DesktopResult<std::string> app_name;
  DesktopResult<std::int32_t> x{0}, y{0};  // with the window manager's frame
  DesktopResult<std::uint32_t> width{0}, height{0};
  bool on_screen = true;  // false: minimised or on another workspace; its place shows something else
  bool own = false;       // one of this program's windows (the overlay, its developer tools)
};

class ScreenshotPortal;

// Takes the program's own windows off the screen for a picture; what it returns (may be empty)
// puts them back.
using HideOwnWindows = std::function<std::function<void()>()>;

class DesktopCapture {
 public:
  virtual ~DesktopCapture() = default;
  // The session's desktop (X11 of $DISPLAY, or the portal in a Wayland session), connected for
  // the life of the value. Fails only when asked, so that each command reports the connection
  // failure its own way.
  // `hide` takes the program's own windows off the screen where the picture comes from the
  // desktop; X11 captures hide them their own way.
  // `portal`: the session's Screenshot portal, for a Wayland session.
  static std::unique_ptr<DesktopCapture> connect(HideOwnWindows hide = {},
                                                 std::shared_ptr<ScreenshotPortal> portal = {});

  virtual DesktopResult<std::vector<DisplayArea>> displays() = 0;
  virtual DesktopResult<std::vector<TopLevelWindow>> windows() = 0;
  virtual DesktopResult<RgbaImage> capture_display(const DisplayArea& display) = 0;
  virtual DesktopResult<RgbaImage> capture_window(const TopLevelWindow& window) = 0;
  // A captured picture that has been encoded: its buffer may serve the next capture.
  virtual void recycle(RgbaImage&&) {}
  // The display's capture handed to `use` as rows, valid during `use` only: an implementation
  // that can convert the pixels as they are read makes no picture on the way.
  virtual DesktopResult<void> capture_display_rows(const DisplayArea& display,
                                                   const std::function<void(const PixelRows&)>& use) {
    auto image = capture_display(display);
    if (!image) return std::unexpected(image.error());
    use(rows_of(*image));
    recycle(std::move(*image));
    return {};
  }
};

}  // namespace tindrel::platform
