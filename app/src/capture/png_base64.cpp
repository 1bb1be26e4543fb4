#include "capture/png_base64.hpp"

#include <cstring>

#include "capture/png_writer.hpp"

namespace tindrel::capture {

std::expected<EncodedPng, std::string> encode_png_base64(const platform::RgbaImage& image) {
  EncodedPng out;
  auto bytes = append_png_base64(image, out.base64);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  out.png_bytes = *bytes;
  return out;
}

platform::RgbaImage crop_image(const platform::RgbaImage& image, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                               std::uint32_t height) {
  platform::RgbaImage out;
  out.width = width;
  out.height = height;
  out.pixels.resize(std::size_t{width} * height * 4);
  for (std::uint32_t r = 0; r < height; ++r) {
    std::memcpy(out.pixels.data() + std::size_t{r} * width * 4,
                image.pixels.data() + (std::size_t{y + r} * image.width + x) * 4, std::size_t{width} * 4);
  }
  return out;
}

}  // namespace tindrel::capture
