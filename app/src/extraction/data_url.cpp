#include "extraction/data_url.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/base64.hpp"

namespace tindrel::extraction {

std::expected<DataUrl, std::string> parse_data_url(std::string_view text) {
  DataUrl out;
  std::string_view payload = text;
  out.media_type = "image/png";
  if (text.starts_with("data:")) {
    if (std::count(text.begin(), text.end(), ',') != 1) return std::unexpected(std::string("Invalid data URL format"));
    auto comma = text.find(',');
    auto header = text.substr(5, comma - 5);
    if (auto semicolon = header.find(';'); semicolon != std::string_view::npos) {
      out.media_type = std::string(header.substr(0, semicolon));
    }
    payload = text.substr(comma + 1);
  }
  auto too_large = [](std::size_t n) {
    return fmt::format("Image too large: {} bytes (max {} bytes)", n, kMaxImageBytes);
  };
  // An oversized payload is checked without allocating its bytes; a bad one is named first.
  if (payload.size() / 4 * 3 > kMaxImageBytes) {
    auto size = core::base64::decoded_size(payload);
    if (!size) return std::unexpected(fmt::format("Failed to decode base64: {}", size.error()));
    if (*size > kMaxImageBytes) return std::unexpected(too_large(*size));
  }
  auto bytes = core::base64::decode(payload);
  if (!bytes) return std::unexpected(fmt::format("Failed to decode base64: {}", bytes.error()));
  if (bytes->size() > kMaxImageBytes) return std::unexpected(too_large(bytes->size()));
  out.bytes = std::move(*bytes);
  return out;
}

}  // namespace tindrel::extraction
