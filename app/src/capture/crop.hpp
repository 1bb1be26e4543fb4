#pragma once
// Where a window lies in the picture of a display. The window's screen rectangle is moved by
// the display's origin and cut to the picture, so that nothing outside the window is sent on.
#include <cstdint>
#include <optional>

namespace tindrel::capture {

struct PixelRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct ScreenBox {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

// nullopt when the window and the picture do not overlap.
std::optional<PixelRect> window_in_display_image(ScreenBox window, std::int32_t display_x, std::int32_t display_y,
                                                 std::uint32_t image_width, std::uint32_t image_height);

}  // namespace tindrel::capture
