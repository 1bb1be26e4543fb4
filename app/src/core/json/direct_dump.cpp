/*
 * Writes a JSON value as compact text by walking objects and arrays itself and copying ASCII
 * strings in long unescaped runs. Whatever the fast path does not take, such as numbers or strings
 * with non-ASCII bytes, goes through nlohmann's dump, and the pieces are appended to one output
 * string.
 */
#include "core/json/direct_dump.hpp"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace tindrel::core::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// Whether any of the eight ASCII bytes must be escaped.
constexpr bool needs_escape(std::uint64_t w, bool ascii) {
  // Sets the top bit of a byte that is zero; XOR with a repeated character turns a match into
  // zero. A borrow can also mark the byte above a real match, which is harmless since only "any or
  // none" is used.
  const auto zero_in = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  // Marks bytes below 0x20: 0x0A - 0x20 wraps to 0xEA, top bit set, while 'A' gives 0x21, top bit
  // clear.
  const std::uint64_t control = (w - kOnes * 0x20) & ~w & kHighs;
  const std::uint64_t del = ascii ? zero_in(w ^ (kOnes * 0x7F)) : 0;
  return (zero_in(w ^ (kOnes * '"')) | zero_in(w ^ (kOnes * '\\')) | control | del) != 0;
}

// Appends the quoted string if it is all ASCII; false (nothing appended) otherwise.
bool append_ascii_string(std::string& out, std::string_view s, bool ascii) {
  const char* p = s.data();
  const char* end = p + s.size();
  unsigned char any = 0;
  for (const char* q = p; q != end; ++q) any |= static_cast<unsigned char>(*q);
  // Checked before anything is written, so the caller can fall back to dump without undoing
  // output.
  if (any & 0x80) return false;
  out.reserve(out.size() + s.size() + 2);
  out += '"';
  while (p != end) {
    const char* run = p;
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      // The word test does not say which byte matched; the byte loop below finds it and also
      // handles the last seven or fewer bytes.
      if (needs_escape(w, ascii)) break;
      p += 8;
    }
    while (p != end && static_cast<unsigned char>(*p) >= 0x20 && *p != '"' && *p != '\\' && !(ascii && *p == 0x7F)) ++p;
    out.append(run, static_cast<std::size_t>(p - run));
    if (p == end) break;
    const auto c = static_cast<unsigned char>(*p++);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        const char code[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(code, sizeof code);
      }
    }
  }
  out += '"';
  return true;
}

template <class BasicJson>
void write(std::string& out, const BasicJson& v, bool ascii) {
  switch (v.type()) {
    case nlohmann::detail::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        if (!append_ascii_string(out, it.key(), ascii))
          out += BasicJson(it.key()).dump(-1, ' ', ascii, BasicJson::error_handler_t::replace);
        out += ':';
        write(out, it.value(), ascii);
      }
      out += '}';
      return;
    }
    case nlohmann::detail::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        write(out, e, ascii);
      }
      out += ']';
      return;
    }
    case nlohmann::detail::value_t::string:
      if (append_ascii_string(out, v.template get_ref<const std::string&>(), ascii)) return;
      break;
    default: break;
  }
  // Also reached by a string the fast path declined. The replace handler puts U+FFFD in place of
  // invalid UTF-8, where the default one would throw.
  out += v.dump(-1, ' ', ascii, BasicJson::error_handler_t::replace);
}

}  // namespace

std::string dump_compact(const nlohmann::json& value, bool ascii) {
  std::string out;
  write(out, value, ascii);
  return out;
}

std::string dump_compact(const nlohmann::ordered_json& value, bool ascii) {
  std::string out;
  write(out, value, ascii);
  return out;
}

}  // namespace tindrel::core::json
