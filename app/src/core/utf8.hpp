#pragma once
// Well-formed UTF-8 (RFC 3629): no overlong forms, surrogates or code points above U+10FFFF.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tindrel::core {

// Length (1 to 4) of the well-formed sequence that starts at `s[i]`, or 0 when the bytes there
// are none: a stray continuation byte, a lead byte no sequence has, a wrong or missing
// continuation byte, or the end of `s` before the sequence's.
constexpr std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return 1;
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (s.size() - i < n || byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  return n;
}

struct Utf8Char {
  char32_t code_point = 0;
  std::size_t length = 0;
};

// The character whose well-formed sequence starts at `s[i]`.
std::optional<Utf8Char> decode_utf8_at(std::string_view s, std::size_t i);

bool valid_utf8(std::string_view s);

// Each byte as the character of the same number (ISO 8859-1).
std::string latin1_to_utf8(std::string_view bytes);

}  // namespace tindrel::core
