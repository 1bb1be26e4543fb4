#pragma once
// A captured picture: RGBA, 8 bits a channel, rows top to bottom, no padding between rows.
#include <cstdint>
#include <vector>

namespace tindrel::platform {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};

// The rectangle of `image` at (x, y) of width × height as its own picture (inside the image).
RgbaImage crop_image(const RgbaImage& image, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                     std::uint32_t height);

}  // namespace tindrel::platform
