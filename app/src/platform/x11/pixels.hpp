#pragma once
// The server's pixels (a TrueColor or DirectColor visual: any bits per pixel, any colour masks,
// either byte order) as RGBA, 8 bits a channel, alpha 255.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

namespace tindrel::platform::x11 {

struct PixelLayout {
  std::uint8_t bits_per_pixel = 32;  // 8, 16, 24 or 32
  bool lsb_first = true;             // the server's image byte order
  std::uint32_t red_mask = 0xFF0000, green_mask = 0xFF00, blue_mask = 0xFF;
};

// Rows of `stride` bytes in, `width` * 4 bytes out (`dst_stride` apart, or packed). Fails on a
// layout it cannot read, writing nothing; with `height` 0 it only checks the layout.
std::expected<void, std::string> convert_to_rgba(const std::uint8_t* src, std::size_t stride, std::uint32_t width,
                                                 std::uint32_t height, const PixelLayout& layout, std::uint8_t* dst,
                                                 std::size_t dst_stride = 0);

}  // namespace tindrel::platform::x11
