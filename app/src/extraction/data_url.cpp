#include "extraction/data_url.hpp"

#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "core/base64.hpp"

namespace tindrel::extraction {
namespace {

// True when every byte is of Base64's alphabet, compared sixteen at a time: a screenshot's
// megabytes take a fraction of a millisecond, a quarter of the byte-by-byte decoder's time.
bool all_alphabet(std::string_view text) {
  using Bytes16 = unsigned char __attribute__((vector_size(16)));
  constexpr std::size_t kBlock = 64;  // looked at between comparisons, so a bad text stops soon
  auto outside = [](Bytes16 c) {
    const Bytes16 letter = ((c | 0x20) - 'a') < 26, digit = (c - '0') < 10;
    return ~(letter | digit | (c == '+') | (c == '/'));
  };
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    Bytes16 bad = {};
    for (std::size_t j = 0; j < kBlock; j += sizeof(Bytes16)) {
      Bytes16 c;
      std::memcpy(&c, p + i + j, sizeof c);
      bad |= outside(c);
    }
    std::uint64_t halves[2];
    std::memcpy(halves, &bad, sizeof halves);
    if (halves[0] | halves[1]) return false;
  }
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    const bool in = static_cast<unsigned char>((c | 0x20) - 'a') < 26 || static_cast<unsigned char>(c - '0') < 10 ||
                    c == '+' || c == '/';
    if (!in) return false;
  }
  return true;
}

// The decoded size of strict Base64. A text whose groups but the last are all of the alphabet
// (a screenshot's, always) has only its last group read by the decoder; any other goes to the
// decoder whole, for its exact message.
std::expected<std::size_t, std::string> base64_size(std::string_view text) {
  if (text.size() >= 4 && text.size() % 4 == 0 && all_alphabet(text.substr(0, text.size() - 4))) {
    if (auto last = core::base64::decoded_size(text.substr(text.size() - 4))) return text.size() / 4 * 3 - 3 + *last;
  }
  return core::base64::decoded_size(text);
}

}  // namespace

std::expected<CheckedDataUrl, std::string> check_data_url(std::string_view text) {
  CheckedDataUrl out{text, "image/png"};
  if (text.starts_with("data:")) {
    // Exactly one comma; the text after it is searched too, for a second one.
    auto comma = text.find(',');
    if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos) {
      return std::unexpected(std::string("Invalid data URL format"));
    }
    auto header = text.substr(5, comma - 5);
    if (auto semicolon = header.find(';'); semicolon != std::string_view::npos) {
      out.media_type = std::string(header.substr(0, semicolon));
    }
    out.base64 = text.substr(comma + 1);
  }
  // A bad payload is named before its size.
  auto size = base64_size(out.base64);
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
