#pragma once
// Screenshots arrive as "data:image/png;base64,..." (or bare Base64); decoded strictly and held
// to the image limit before any request is built.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tindrel::extraction {

inline constexpr std::size_t kMaxImageBytes = 10'485'760;

struct DataUrl {
  std::vector<std::uint8_t> bytes;
  std::string media_type;
};

std::expected<DataUrl, std::string> parse_data_url(std::string_view text);

// The same checks, with the same messages, without decoding: the Base64 text where it lies in
// `text`. Strict decoding makes it the very text its bytes encode to, so a request carries it
// on as it is.
struct CheckedDataUrl {
  std::string_view base64;
  std::string media_type;
};
std::expected<CheckedDataUrl, std::string> check_data_url(std::string_view text);

}  // namespace tindrel::extraction
