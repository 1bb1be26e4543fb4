/*
 * Moves a window's screen rectangle into a picture's coordinates and cuts it to the picture's
 * edges. A 300 wide window at x = -50 on a display at 0 becomes x = 0, width 250.
 */
#include "capture/crop.hpp"

#include <algorithm>

namespace tindrel::capture {

std::optional<PixelRect> window_in_display_image(ScreenBox w, std::int32_t display_x, std::int32_t display_y,
                                                 std::uint32_t image_width, std::uint32_t image_height) {
  const std::int64_t left = std::max<std::int64_t>(w.x - display_x, 0);
  const std::int64_t top = std::max<std::int64_t>(w.y - display_y, 0);
  const std::int64_t right = std::min<std::int64_t>(w.x - display_x + static_cast<std::int64_t>(w.width), image_width);
  const std::int64_t bottom = std::min<std::int64_t>(w.y - display_y + static_cast<std::int64_t>(w.height),
                                                     image_height);
  // Also catches a window of zero size. Past this test 0 <= left < right <= image_width, and
  // likewise downwards, so the casts to 32 bits lose nothing.
  if (right <= left || bottom <= top) return std::nullopt;
  return PixelRect{static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top),
                   static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top)};
}

}  // namespace tindrel::capture
