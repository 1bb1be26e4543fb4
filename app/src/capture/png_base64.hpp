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

}  // namespace tindrel::capture
