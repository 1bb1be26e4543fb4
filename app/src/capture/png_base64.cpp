/*
 * Gathers the Base64 text and the PNG's size into one value; on failure only the error is
 * returned.
 */
#include "capture/png_base64.hpp"

#include "capture/png_writer.hpp"

namespace tindrel::capture {

std::expected<EncodedPng, std::string> encode_png_base64(const platform::RgbaImage& image) {
  EncodedPng out;
  auto bytes = append_png_base64(image, out.base64);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  out.png_bytes = *bytes;
  return out;
}

}  // namespace tindrel::capture
