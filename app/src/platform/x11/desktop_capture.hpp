#pragma once
// The desktop capture over one connection to the X server of $DISPLAY, and what its tests and
// benchmark ask of it besides: any area of the screen, over shared memory or the socket, and
// why the program's own windows, hidden for a capture, may show in it after all.
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/desktop_capture.hpp"
#include "platform/x11/connection.hpp"
#include "platform/x11/hidden_for_capture.hpp"

namespace tindrel::platform {

namespace x11 {
class HiddenForCapture;
}  // namespace x11

struct ScreenRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

enum class PixelTransfer { SharedMemoryFirst, SocketOnly };

class X11DesktopCapture final : public DesktopCapture {
 public:
  static std::unique_ptr<X11DesktopCapture> open(x11::RedrawWait wait = {});
  explicit X11DesktopCapture(x11::RedrawWait wait = {});

  DesktopResult<std::vector<DisplayArea>> displays() override;
  DesktopResult<std::vector<TopLevelWindow>> windows() override;
  DesktopResult<RgbaImage> capture_display(const DisplayArea& display) override;
  DesktopResult<void> capture_display_rows(const DisplayArea& display,
                                           const std::function<void(const PixelRows&)>& use) override;
  DesktopResult<RgbaImage> capture_window(const TopLevelWindow& window) override;
  void recycle(RgbaImage&& image) override;

  DesktopResult<RgbaImage> capture_area(ScreenRect area, PixelTransfer transfer);
  // The same capture handed to `use` as rows converted where they are read (no picture is made
  // on the way); the rows are valid during `use` only.
  DesktopResult<void> capture_area_rows(ScreenRect area, PixelTransfer transfer,
                                        const std::function<void(const PixelRows&)>& use);
  // The client area straight from the window: it must be mapped and wholly on the screen,
  // else the server refuses.
  DesktopResult<RgbaImage> capture_window(std::uint32_t id);
  // After a capture: why the program's own windows, hidden for it, may show in it after all
  // (the screen still showed them when the grab had to go on), or nothing.
  std::optional<std::string> exclusion_doubt() const { return doubt_; }

 private:
  void note(const x11::HiddenForCapture& hidden);
  // The picture is sent all the same: a capture with the overlay in it beats none.
  template <typename T>
  DesktopResult<T> noted(DesktopResult<T> image);

  x11::Result<x11::Connection> conn_;
  std::optional<std::string> doubt_;
  x11::RedrawWait wait_;
  pid_t own_pid_;
};

}  // namespace tindrel::platform
