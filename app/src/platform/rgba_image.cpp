/*
 * Cuts a rectangle out of a picture by copying it row by row into a new one.
 */
#include "platform/rgba_image.hpp"

#include <cstddef>
#include <cstring>

namespace tindrel::platform {

RgbaImage crop_image(const RgbaImage& image, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                     std::uint32_t height) {
  RgbaImage out;
  out.width = width;
  out.height = height;
  // Widened to size_t before multiplying, so large sizes do not wrap at 32 bits.
  out.pixels.resize(std::size_t{width} * height * 4);
  for (std::uint32_t r = 0; r < height; ++r) {
    std::memcpy(out.pixels.data() + std::size_t{r} * width * 4,
                image.pixels.data() + (std::size_t{y + r} * image.width + x) * 4, std::size_t{width} * 4);
  }
  return out;
}

}  // namespace tindrel::platform
