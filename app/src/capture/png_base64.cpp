#include "capture/png_base64.hpp"

#include <png.h>

#include <cstring>

#include "core/base64.hpp"

namespace tindrel::capture {
namespace {

struct Sink {
  std::vector<unsigned char>* out;
  char message[256];
};

void on_write(png_structp png, png_bytep data, png_size_t n) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  bool grown = true;
  try {
    sink->out->insert(sink->out->end(), data, data + n);
  } catch (...) {
    grown = false;
  }
  if (!grown) png_error(png, "out of memory");
}

void on_flush(png_structp) {}

void on_error(png_structp png, png_const_charp message) {
  auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
  std::strncpy(sink->message, message ? message : "unknown libpng error", sizeof sink->message - 1);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// No C++ object lives in this frame: libpng leaves it by longjmp on errors.
bool write_png(png_structp png, png_infop info, Sink* sink, const platform::RgbaImage* image, png_bytepp rows,
               const PngSettings* settings) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, sink, on_write, on_flush);
  png_set_IHDR(png, info, image->width, image->height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, settings->compression_level);
  // Row by row between no filter and the left-neighbour one: nearly the size of the full
  // adaptive set at a fraction of its time on screen content.
  png_set_filter(png, PNG_FILTER_TYPE_BASE,
                 settings->filters >= 0 ? settings->filters : (PNG_FILTER_NONE | PNG_FILTER_SUB));
  png_set_compression_buffer_size(png, 1 << 18);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

}  // namespace

std::expected<std::vector<unsigned char>, std::string> encode_png(const platform::RgbaImage& image,
                                                                  PngSettings settings) {
  if (image.width == 0 || image.height == 0) return std::unexpected(std::string("the image is empty"));
  if (image.pixels.size() != std::size_t{image.width} * image.height * 4) {
    return std::unexpected(std::string("the image's pixel data does not match its size"));
  }
  std::vector<unsigned char> out;
  out.reserve(image.pixels.size() / 6);
  Sink sink{&out, {}};
  std::vector<png_bytep> rows(image.height);
  auto* base = const_cast<png_bytep>(image.pixels.data());
  for (std::uint32_t r = 0; r < image.height; ++r) rows[r] = base + std::size_t{r} * image.width * 4;

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
  if (!png) return std::unexpected(std::string("cannot create the PNG writer"));
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return std::unexpected(std::string("cannot create the PNG writer"));
  }
  const bool written = write_png(png, info, &sink, &image, rows.data(), &settings);
  png_destroy_write_struct(&png, &info);
  if (!written) return std::unexpected(std::string(sink.message));
  return out;
}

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
