/*
 * Reads one JSON string in a loop that takes plain bytes in bulk and stops for each escape or
 * multi-byte sequence. The loop is a template over its sink: a std::string that gathers the value,
 * one that drops it, or one that writes it escaped again, possibly over the source. The helpers
 * share the cursor `p` by reference and move it on. The rewriting form drops the loop's verdict,
 * so check_string has to accept the string first.
 */
#include "string_text.hpp"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "tdrl_json/utf8.hpp"

namespace tdrl_json {
namespace {

// Multiplying this by a byte value repeats the byte in all eight lanes: kOnes * 0x20 is
// 0x2020202020202020.
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// Whether any of the eight bytes ends a plain run: a quote, a backslash, a control character or
// a byte of a multi-byte sequence.
constexpr bool ends_run(std::uint64_t w) {
  // Taking one from a zero byte sets its high bit, and ~v drops bytes that had that bit already. A
  // borrow may also mark a 0x01 byte just above a zero, which does not matter, as only whether the
  // result is nonzero counts.
  const auto zero_in = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  const std::uint64_t control = (w - kOnes * 0x20) & ~w & kHighs;
  return (zero_in(w ^ (kOnes * '"')) | zero_in(w ^ (kOnes * '\\')) | control | (w & kHighs)) != 0;
}

// One multi-byte sequence of well-formed UTF-8, appended whole.
template <class Out>
bool utf8_sequence(const char*& p, const char* end, Out& out) {
  const std::size_t n = utf8_sequence_length(std::string_view(p, static_cast<std::size_t>(end - p)), 0);
  if (n < 2) return false;
  out.append(p, n);
  p += n;
  return true;
}

// Reads exactly four digits of either case, highest first. After a bad digit `p` stands past it,
// so the caller has to give up.
bool hex4(const char*& p, const char* end, std::uint32_t& code) {
  if (end - p < 4) return false;
  code = 0;
  for (int k = 0; k < 4; ++k) {
    const char c = *p++;
    code <<= 4;
    if (c >= '0' && c <= '9')
      code |= static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      code |= static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      code |= static_cast<std::uint32_t>(c - 'A' + 10);
    else
      return false;
  }
  return true;
}

// Encodes without checking for surrogates, which escape refuses or joins first. 0xE9 becomes 0xC0
// | 3 and 0x80 | 0x29, the bytes C3 A9.
template <class Out>
void append_code_point(Out& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

template <class Out>
bool escape(const char*& p, const char* end, Out& out) {
  if (p == end) return false;
  switch (*p++) {
    case '"': out += '"'; return true;
    case '\\': out += '\\'; return true;
    case '/': out += '/'; return true;
    case 'b': out += '\b'; return true;
    case 'f': out += '\f'; return true;
    case 'n': out += '\n'; return true;
    case 'r': out += '\r'; return true;
    case 't': out += '\t'; return true;
    case 'u': break;
    default: return false;
  }
  std::uint32_t code = 0;
  if (!hex4(p, end, code)) return false;
  if (code >= 0xDC00 && code <= 0xDFFF) return false;
  if (code >= 0xD800 && code <= 0xDBFF) {
    std::uint32_t low = 0;
    if (end - p < 2 || p[0] != '\\' || p[1] != 'u') return false;
    p += 2;
    if (!hex4(p, end, low) || low < 0xDC00 || low > 0xDFFF) return false;
    // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
  }
  append_code_point(out, code);
  return true;
}

template <class Out>
bool read_string_into(const char*& p, const char* end, Out& out) {
  ++p;
  while (true) {
    const char* run = p;
    // A word that holds a stop leaves `p` at its first byte; the byte loop below finds the exact
    // place and also takes a tail under eight bytes.
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      if (ends_run(w)) break;
      p += 8;
    }
    while (p != end) {
      const auto c = static_cast<unsigned char>(*p);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++p;
    }
    out.append(run, static_cast<std::size_t>(p - run));
    if (p == end) return false;
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"') return ++p, true;
    if (c == '\\') {
      ++p;
      if (!escape(p, end, out)) return false;
    } else if (c < 0x20 || !utf8_sequence(p, end, out)) {
      return false;
    }
  }
}

// Keeps nothing: whether a string reads.
struct Discard {
  void append(const char*, std::size_t) {}
  Discard& operator+=(char) { return *this; }
};

// Writes the value as the compact writer writes a string's characters, at `to`, which may lie
// inside the text being read as long as it is not past the reading: no character is written
// longer than it was read (an escape's value never needs more than the escape, a plain byte
// stays as it is, the shorter escapes are the writer's).
struct Rewrite {
  char* to;
  void append(const char* from, std::size_t n) {
    // Source and target overlap when the writing lags by less than the run's length, which memcpy
    // does not allow.
    std::memmove(to, from, n);
    to += n;
  }
  Rewrite& operator+=(char c) {
    const auto u = static_cast<unsigned char>(c);
    const char* two = nullptr;
    switch (c) {
      case '"': two = "\\\""; break;
      case '\\': two = "\\\\"; break;
      case '\b': two = "\\b"; break;
      case '\f': two = "\\f"; break;
      case '\n': two = "\\n"; break;
      case '\r': two = "\\r"; break;
      case '\t': two = "\\t"; break;
      default: break;
    }
    if (two) {
      append(two, 2);
    } else if (u < 0x20) {
      // A raw control character is refused by the loop, so this one was read from six characters
      // and six are written.
      constexpr char kHex[] = "0123456789abcdef";
      const char code[] = {'\\', 'u', '0', '0', kHex[u >> 4], kHex[u & 0xF]};
      append(code, sizeof code);
    } else {
      *to++ = c;
    }
    return *this;
  }
};

}  // namespace

bool read_string(const char*& p, const char* end, std::string& out) { return read_string_into(p, end, out); }

bool check_string(const char*& p, const char* end) {
  Discard none;
  return read_string_into(p, end, none);
}

char* rewrite_string(const char*& p, const char* end, char* to) {
  Rewrite out{to};
  read_string_into(p, end, out);
  return out.to;
}

const char* closing_quote(const char* p, const char* end) {
  while (p != end) {
    const auto* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
    if (quote == nullptr) return end;
    // An even number of backslashes before the quote pair up and leave it free; an odd number
    // escapes it, and the search goes on behind it.
    const char* back = quote;
    while (back != p && back[-1] == '\\') --back;
    if ((quote - back) % 2 == 0) return quote;
    p = quote + 1;
  }
  return end;
}

}  // namespace tdrl_json
