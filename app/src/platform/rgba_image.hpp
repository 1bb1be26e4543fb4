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

}  // namespace tindrel::platform
