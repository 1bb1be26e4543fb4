#pragma once
// The desktop's displays, top-level windows and their pixels, for the capture commands,
// without X11 types. One value holds one connection to the X server of $DISPLAY.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/pixel_rows.hpp"
#include "platform/rgba_image.hpp"

namespace tindrel::platform {

template <class T>
using DesktopResult = std::expected<T, std::string>;

struct DisplayArea {
  std::uint32_t id = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool primary = false;
};

struct ScreenRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct TopLevelWindow {
  std::uint32_t id = 0;
  DesktopResult<std::string> title;     // empty when the window has none
  DesktopResult<std::string> app_name;
  DesktopResult<ScreenRect> outer;      // with the window manager's frame
  bool on_screen = true;                // viewable on the current workspace, not minimised
  std::optional<std::uint32_t> pid;     // the owning process, when the window says
};

enum class PixelTransfer { SharedMemoryFirst, SocketOnly };

class DesktopCapture {
 public:
  virtual ~DesktopCapture() = default;
  // Fails only when asked, so that each command reports the connection failure its own way.
  static std::unique_ptr<DesktopCapture> connect();

  virtual DesktopResult<std::vector<DisplayArea>> displays() = 0;
  virtual DesktopResult<std::vector<TopLevelWindow>> windows() = 0;
  virtual DesktopResult<RgbaImage> capture_area(ScreenRect area, PixelTransfer transfer) = 0;
  // The same capture handed to `use` as rows converted where they are read (no picture is made
  // on the way); the rows are valid during `use` only.
  virtual DesktopResult<void> capture_area_rows(ScreenRect area, PixelTransfer transfer,
                                                const std::function<void(const PixelRows&)>& use) {
    auto image = capture_area(area, transfer);
    if (!image) return std::unexpected(image.error());
    use(rows_of(*image));
    recycle(std::move(*image));
    return {};
  }
  virtual DesktopResult<RgbaImage> capture_window(std::uint32_t id) = 0;
  // After a capture: why the program's own windows, hidden for it, may show in it after all
  // (the screen still showed them when the grab had to go on), or nothing.
  virtual std::optional<std::string> exclusion_doubt() const { return std::nullopt; }
  // A picture that is no longer needed, whose buffer the next capture may reuse.
  virtual void recycle(RgbaImage&&) {}
};

}  // namespace tindrel::platform
