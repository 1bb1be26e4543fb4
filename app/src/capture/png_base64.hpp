#pragma once
// A captured picture as a PNG file in Base64: RGBA, 8 bits, no colour profile, compressed for
// speed (the picture is sent on at once; a smaller file is not worth the wait).
#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "platform/rgba_image.hpp"

namespace tindrel::capture {

struct EncodedPng {
  std::string base64;
  std::size_t png_bytes = 0;
};

struct PngSettings {
  int compression_level = 1;
  int filters = -1;  // a libpng PNG_FILTER_* mask; -1: the fast default
};

std::expected<std::vector<unsigned char>, std::string> encode_png(const platform::RgbaImage& image,
                                                                  PngSettings settings = {});
std::expected<EncodedPng, std::string> encode_png_base64(const platform::RgbaImage& image);

// The rectangle of `image` at (x, y) of width × height as its own picture (inside the image).
platform::RgbaImage crop_image(const platform::RgbaImage& image, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                               std::uint32_t height);

}  // namespace tindrel::capture
