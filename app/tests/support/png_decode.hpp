/*
 * Decodes a PNG to RGBA with libpng's simplified API, then reads the raw bytes for the facts that
 * this conversion hides.
 */
#pragma once
// Reads a PNG back for checks: its colour type and its pixels as RGBA.
#include <png.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/rgba_image.hpp"

namespace tindrel::testing {

struct DecodedPng {
  int color_type = -1;
  int bit_depth = 0;
  bool has_color_profile = false;
  platform::RgbaImage image;
};

inline std::optional<DecodedPng> decode_png(const std::vector<std::uint8_t>& file) {
  png_image img;
  // libpng requires a zeroed struct with its version set before the read begins.
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, file.data(), file.size())) return std::nullopt;
  img.format = PNG_FORMAT_RGBA;
  DecodedPng out;
  out.image.width = img.width;
  out.image.height = img.height;
  // The size follows from the format, so that is set first: 2 by 3 pixels in RGBA take 24 bytes.
  out.image.pixels.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, out.image.pixels.data(), 0, nullptr)) return std::nullopt;
  // The header and chunk list, read by hand.
  if (file.size() > 33) {
    // The signature takes 8 bytes, the chunk's length and type 8, width and height 8, which puts
    // the bit depth at 24.
    out.bit_depth = file[24];
    out.color_type = file[25];
  }
  for (std::size_t pos = 8; pos + 8 <= file.size();) {
    std::uint32_t len = (std::uint32_t{file[pos]} << 24) | (std::uint32_t{file[pos + 1]} << 16) |
                        (std::uint32_t{file[pos + 2]} << 8) | file[pos + 3];
    std::string type(reinterpret_cast<const char*>(&file[pos + 4]), 4);
    if (type == "iCCP" || type == "sRGB" || type == "eXIf" || type == "gAMA") out.has_color_profile = true;
    // Length, type and checksum add 12 bytes to the data: the 13-byte IHDR at 8 leads to the next
    // chunk at 33.
    pos += 12 + len;
  }
  return out;
}

}  // namespace tindrel::testing
