/*
 * Decoding and validation both advance by `utf8_sequence_length`, where 0 means malformed, so they
 * accept the same sequences.
 */
#include "core/utf8.hpp"

namespace tindrel::core {

std::optional<Utf8Char> decode_utf8_at(std::string_view s, std::size_t i) {
  const std::size_t n = utf8_sequence_length(s, i);
  if (n == 0) return std::nullopt;
  const auto b0 = static_cast<unsigned char>(s[i]);
  // The mask keeps the lead byte's payload bits: for E2 80 A6, n = 3 gives mask 0x0F and 2, then
  // 0x80, then 0x2026.
  char32_t cp = n == 1 ? b0 : b0 & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return Utf8Char{cp, n};
}

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8_sequence_length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      // 0xE9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

}  // namespace tindrel::core
