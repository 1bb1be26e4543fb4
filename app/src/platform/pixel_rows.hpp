#pragma once
// A picture read row by row where its reader wants the rows: straight out of the X server's
// shared memory (converted as they are read) or out of a picture held in memory. The PNG
// encoder writes rows into the buffer it compresses from, on several threads at once.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

#include "platform/rgba_image.hpp"

namespace tindrel::platform {

struct PixelRows {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Rows [first, first + count) as RGBA (width * 4 bytes each) at `out`, `stride` bytes apart.
  // Safe to call from several threads at once for different rows.
  std::function<void(std::uint32_t first, std::uint32_t count, std::uint8_t* out, std::size_t stride)> write;
};

// The rows of a picture in memory (which must outlive the value).
inline PixelRows rows_of(const RgbaImage& image) {
  const std::size_t row_bytes = std::size_t{image.width} * 4;
  return PixelRows{
      image.width, image.height,
      [&image, row_bytes](std::uint32_t first, std::uint32_t count, std::uint8_t* out, std::size_t stride) {
        for (std::uint32_t r = 0; r < count; ++r) {
          std::memcpy(out + r * stride, image.pixels.data() + (std::size_t{first} + r) * row_bytes, row_bytes);
        }
      }};
}

}  // namespace tindrel::platform
