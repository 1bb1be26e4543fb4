#include "tdrl_json/direct_dump.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tdrl_json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// Whether any of the eight ASCII bytes must be escaped.
constexpr bool needs_escape(std::uint64_t w, bool ascii) {
  const auto zero_in = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  const std::uint64_t control = (w - kOnes * 0x20) & ~w & kHighs;
  const std::uint64_t del = ascii ? zero_in(w ^ (kOnes * 0x7F)) : 0;
  return (zero_in(w ^ (kOnes * '"')) | zero_in(w ^ (kOnes * '\\')) | control | del) != 0;
}

// Bytes an escape adds to each byte (DEL, escaped only in ASCII output, aside).
constexpr auto kEscapeGrowth = [] {
  std::array<std::uint8_t, 256> growth{};
  for (std::size_t c = 0; c < 0x20; ++c) growth[c] = 5;
  for (unsigned char c : {'"', '\\', '\b', '\f', '\n', '\r', '\t'}) growth[c] = 1;
  return growth;
}();

// At least the length of the quoted string as written: exact for ASCII, a bound otherwise.
std::size_t quoted_size(std::string_view s, bool ascii) {
  const char* p = s.data();
  const char* end = p + s.size();
  std::uint64_t high = 0;
  std::size_t escaped = 0;
  const auto count = [&](const char* from, const char* to) {
    for (; from != to; ++from) {
      const auto c = static_cast<unsigned char>(*from);
      high |= c;
      escaped += kEscapeGrowth[c] + (ascii && c == 0x7F ? 5 : 0);
    }
  };
  // Eight bytes at a time where none is escaped (the test misses none that is).
  for (; end - p >= 8; p += 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    high |= w;
    if (needs_escape(w, ascii)) count(p, p + 8);
  }
  count(p, end);
  if (high & kHighs) return 6 * s.size() + 2;
  return s.size() + escaped + 2;
}

// At least the length of the value as written, so that a long text is laid out once: growing
// it by doubling would hold it twice while it is copied.
template <class BasicJson>
std::size_t size_bound(const BasicJson& v, bool ascii) {
  constexpr std::size_t kScalar = 32;  // the longest number, true, false or null
  switch (v.type()) {
    case nlohmann::detail::value_t::object: {
      std::size_t n = 2;
      for (auto it = v.begin(); it != v.end(); ++it)
        n += quoted_size(it.key(), ascii) + 2 + size_bound(it.value(), ascii);
      return n;
    }
    case nlohmann::detail::value_t::array: {
      std::size_t n = 2;
      for (const auto& e : v) n += 1 + size_bound(e, ascii);
      return n;
    }
    case nlohmann::detail::value_t::string: return quoted_size(v.template get_ref<const std::string&>(), ascii);
    default: return kScalar;
  }
}

// Appends the quoted string if it is all ASCII; false (nothing appended) otherwise.
bool append_ascii_string(std::string& out, std::string_view s, bool ascii) {
  const char* p = s.data();
  const char* end = p + s.size();
  unsigned char any = 0;
  for (const char* q = p; q != end; ++q) any |= static_cast<unsigned char>(*q);
  if (any & 0x80) return false;
  out.reserve(out.size() + s.size() + 2);
  out += '"';
  while (p != end) {
    const char* run = p;
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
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
  out += v.dump(-1, ' ', ascii, BasicJson::error_handler_t::replace);
}

}  // namespace

std::string dump_compact(const nlohmann::json& value, bool ascii) {
  std::string out;
  out.reserve(size_bound(value, ascii));
  write(out, value, ascii);
  return out;
}

std::string dump_compact(const nlohmann::ordered_json& value, bool ascii) {
  std::string out;
  out.reserve(size_bound(value, ascii));
  write(out, value, ascii);
  return out;
}

}  // namespace tdrl_json
