/*
 * Copies valid UTF-8 unchanged and puts one U+FFFD in place of each invalid piece, where a piece
 * is the longest start of a sequence that was still valid, or a single byte.
 */
#include "desktop/serving/utf8_lossy.hpp"

namespace tindrel::desktop::serving {
namespace {

// Length of the valid sequence at `i`, or of the invalid prefix to replace (negative).
int sequence_at(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return 1;
  int need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    // The narrowed second-byte ranges reject overlong forms (E0, F0), surrogates (ED) and values
    // above U+10FFFF (F4).
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (int k = 1; k <= need; ++k) {
    // The byte that breaks a sequence is not consumed: E2 82 41 returns -2, giving one U+FFFD and
    // then "A".
    if (i + static_cast<std::size_t>(k) >= s.size()) return -k;
    unsigned char b = byte(i + static_cast<std::size_t>(k));
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return -k;
  }
  return need + 1;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    // The result is never zero, so the loop always advances.
    int n = sequence_at(bytes, i);
    if (n > 0) {
      out.append(bytes.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    } else {
      out.append("\xEF\xBF\xBD");
      i += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

}  // namespace tindrel::desktop::serving
