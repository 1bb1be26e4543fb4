#include "extraction/data_url.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/base64.hpp"

namespace tindrel::extraction {

std::expected<CheckedDataUrl, std::string> check_data_url(std::string_view text) {
  CheckedDataUrl out{text, "image/png"};
  if (text.starts_with("data:")) {
    if (std::count(text.begin(), text.end(), ',') != 1) return std::unexpected(std::string("Invalid data URL format"));
    auto comma = text.find(',');
    auto header = text.substr(5, comma - 5);
    if (auto semicolon = header.find(';'); semicolon != std::string_view::npos) {
      out.media_type = std::string(header.substr(0, semicolon));
    }
    out.base64 = text.substr(comma + 1);
  }
  // A bad payload is named before its size.
  auto size = core::base64::decoded_size(out.base64);
  if (!size) return std::unexpected(fmt::format("Failed to decode base64: {}", size.error()));
  if (*size > kMaxImageBytes) {
    return std::unexpected(fmt::format("Image too large: {} bytes (max {} bytes)", *size, kMaxImageBytes));
  }
  return out;
}

std::expected<DataUrl, std::string> parse_data_url(std::string_view text) {
  auto checked = check_data_url(text);
  if (!checked) return std::unexpected(std::move(checked.error()));
  auto bytes = core::base64::decode(checked->base64);
  if (!bytes) return std::unexpected(fmt::format("Failed to decode base64: {}", bytes.error()));
  return DataUrl{std::move(*bytes), std::move(checked->media_type)};
}

}  // namespace tindrel::extraction
