#pragma once
// A captured picture as a PNG file in Base64: RGBA, 8 bits, no colour profile, compressed for
// speed (the picture is sent on at once; a smaller file is not worth the wait).
#include <cstddef>
#include <expected>
#include <string>

#include "platform/rgba_image.hpp"

namespace tindrel::capture {

struct EncodedPng {
  std::string base64;
  std::size_t png_bytes = 0;
};

std::expected<EncodedPng, std::string> encode_png_base64(const platform::RgbaImage& image);

// The rectangle of `image` at (x, y) of width × height as its own picture (inside the image).
platform::RgbaImage crop_image(const platform::RgbaImage& image, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                               std::uint32_t height);

}  // namespace tindrel::capture
