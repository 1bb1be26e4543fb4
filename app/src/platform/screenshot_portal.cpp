/*
 * Decodes a PNG file into RGBA pixels through libpng's simplified API, in two calls that share one
 * png_image: the first reads the header, the second fills the buffer.
 */
#include "platform/screenshot_portal.hpp"

#include <png.h>

#include <cstring>

#include <fmt/format.h>

namespace tindrel::platform {

DesktopResult<RgbaImage> read_png_file(const std::filesystem::path& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    return std::unexpected(fmt::format("cannot read the screenshot {}: {}", path.string(), image.message));
  }
  // Set before the size is computed: RGBA takes 4 bytes a pixel, so 1920 × 1080 needs 8294400.
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    std::string why = image.message;
    png_image_free(&image);
    return std::unexpected(fmt::format("cannot read the screenshot {}: {}", path.string(), why));
  }
  return out;
}

}  // namespace tindrel::platform
