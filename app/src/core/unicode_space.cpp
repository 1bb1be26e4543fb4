/*
 * Trims forwards by decoding one character at a time, then backwards by stepping over continuation
 * bytes to a possible lead byte and decoding from there.
 */
#include "core/unicode_space.hpp"

#include "core/utf8.hpp"

namespace tindrel::core {
namespace {

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto decoded = decode_utf8_at(text, begin);
    if (!decoded || !is_unicode_space(decoded->code_point)) break;
    begin += decoded->length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    auto decoded = decode_utf8_at(text, start);
    // The character must reach exactly to `end`: for "a", a space and a stray 0x80, the decoded
    // space covers one byte of the last two, so trimming stops.
    if (!decoded || start + decoded->length != end || !is_unicode_space(decoded->code_point)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace tindrel::core
