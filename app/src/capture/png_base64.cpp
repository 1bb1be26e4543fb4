#include "capture/png_base64.hpp"

#include <cstring>

#include "capture/png_writer.hpp"
#include "core/base64.hpp"

namespace tindrel::capture {

std::expected<EncodedPng, std::string> encode_png_base64(const platform::RgbaImage& image) {
  auto png = encode_png(image);
  if (!png) return std::unexpected(std::move(png.error()));
  return EncodedPng{core::base64::encode(std::span<const std::uint8_t>(png->data(), png->size())), png->size()};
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
