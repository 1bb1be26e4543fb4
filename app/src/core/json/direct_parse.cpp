/*
 * Parses JSON text by recursive descent straight into an nlohmann value, without an event layer
 * between. One cursor moves forward through the text; each step returns false at the first problem
 * and its callers pass that up, so a partly built value never leaves document(). An empty result
 * does not prove the text invalid: nesting at the limit and numbers outside the double range give
 * it too.
 */
#include "core/json/direct_parse.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/json/events.hpp"
#include "core/utf8.hpp"

namespace tindrel::core::json {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// Whether any of the eight bytes ends a plain run: a quote, a backslash, a control character or
// a byte of a multi-byte sequence.
constexpr bool ends_run(std::uint64_t w) {
  // Turns a byte equal to the sought character into zero by XOR, then flags zero bytes by their
  // top bit. Flags may spill into a higher byte, but the result only says whether the word needs a
  // byte-by-byte look.
  const auto zero_in = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  const std::uint64_t control = (w - kOnes * 0x20) & ~w & kHighs;
  return (zero_in(w ^ (kOnes * '"')) | zero_in(w ^ (kOnes * '\\')) | control | (w & kHighs)) != 0;
}

template <class BasicJson>
class Parser {
 public:
  // Keeps pointers into the text, which must outlive the parser. The cursor is not reset, so one
  // parser serves one document() call.
  explicit Parser(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  std::optional<BasicJson> document() {
    BasicJson out;
    space();
    if (!value(out, 0)) return std::nullopt;
    space();
    // Anything but whitespace after the value fails the document, as in "1 2".
    if (p_ != end_) return std::nullopt;
    return out;
  }

 private:
  const char* p_;
  const char* end_;

  void space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  // Does not look at what follows the word: for "truex" it succeeds and the caller then fails on
  // the 'x'.
  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
      return false;
    p_ += word.size();
    return true;
  }

  // Expects whitespace already skipped and, on success, leaves the cursor just past the value. The
  // depth is the number of containers open around it.
  bool value(BasicJson& out, int depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{': return object(out, depth + 1);
      case '[': return array(out, depth + 1);
      case '"': {
        std::string s;
        if (!string(s)) return false;
        out = std::move(s);
        return true;
      }
      case 't': out = true; return literal("true");
      case 'f': out = false; return literal("false");
      case 'n': out = nullptr; return literal("null");
      default: return number(out);
    }
  }

  bool object(BasicJson& out, int depth) {
    // Bounds the recursion, so deeply nested input fails instead of exhausting the stack. The
    // outermost container has depth 1, so at most kNestingLimit - 1 can be nested.
    if (depth >= kNestingLimit) return false;
    ++p_;
    out = BasicJson::object();
    space();
    // The empty object is settled before the loop. Inside it a key must follow each comma, which
    // is what rejects {"a":1,}.
    if (p_ != end_ && *p_ == '}') return ++p_, true;
    while (true) {
      if (p_ == end_ || *p_ != '"') return false;
      std::string key;
      if (!string(key)) return false;
      space();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      space();
      BasicJson member;
      if (!value(member, depth)) return false;
      // A repeated key keeps its last value, as nlohmann's own builder does.
      out[std::move(key)] = std::move(member);
      space();
      if (p_ == end_) return false;
      if (*p_ == '}') return ++p_, true;
      if (*p_ != ',') return false;
      ++p_;
      space();
    }
  }

  bool array(BasicJson& out, int depth) {
    if (depth >= kNestingLimit) return false;
    ++p_;
    out = BasicJson::array();
    space();
    // As with objects, only an empty array may close here; in [1,] the bracket after the comma
    // reaches number() and fails.
    if (p_ != end_ && *p_ == ']') return ++p_, true;
    while (true) {
      BasicJson element;
      if (!value(element, depth)) return false;
      out.push_back(std::move(element));
      space();
      if (p_ == end_) return false;
      if (*p_ == ']') return ++p_, true;
      if (*p_ != ',') return false;
      ++p_;
      space();
    }
  }

  // One multi-byte sequence of well-formed UTF-8, appended whole.
  bool utf8_sequence(std::string& out) {
    const std::size_t n = utf8_sequence_length(std::string_view(p_, static_cast<std::size_t>(end_ - p_)), 0);
    if (n < 2) return false;
    out.append(p_, n);
    p_ += n;
    return true;
  }

  // Reads exactly four hex digits, high digit first: "00e9" gives 0xE9. On a bad digit the cursor
  // has already moved, which is fine because the whole parse then fails.
  bool hex4(std::uint32_t& code) {
    if (end_ - p_ < 4) return false;
    code = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = *p_++;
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

  // Encodes as UTF-8 in one to four bytes: 0xE9 becomes C3 A9, from 0xC0 | 3 and 0x80 | 0x29.
  // Surrogates must be combined or refused beforehand, as escape() does, since they are not
  // checked here.
  static void append_code_point(std::string& out, std::uint32_t c) {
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

  // Starts just past the backslash.
  bool escape(std::string& out) {
    if (p_ == end_) return false;
    switch (*p_++) {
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
    if (!hex4(code)) return false;
    // A low surrogate is valid only as the second half of a pair, so one met first is refused.
    if (code >= 0xDC00 && code <= 0xDFFF) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      std::uint32_t low = 0;
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
      p_ += 2;
      if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    append_code_point(out, code);
    return true;
  }

  // At the opening quote.
  bool string(std::string& out) {
    // Text is appended to the output, so callers pass an empty string.
    ++p_;
    while (true) {
      const char* run = p_;
      // Skips eight plain bytes at a time; the loop after it finds the exact stopping byte or
      // finishes a short tail.
      while (end_ - p_ >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p_, 8);
        if (ends_run(w)) break;
        p_ += 8;
      }
      while (p_ != end_) {
        const auto c = static_cast<unsigned char>(*p_);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++p_;
      }
      // Copied before the stopping byte is handled, to keep the output in order. Running out of
      // text here means the closing quote is absent.
      out.append(run, static_cast<std::size_t>(p_ - run));
      if (p_ == end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') return ++p_, true;
      if (c == '\\') {
        ++p_;
        if (!escape(out)) return false;
      } else if (c < 0x20 || !utf8_sequence(out)) {
        return false;
      }
    }
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // Checks the JSON grammar by hand before converting, because from_chars alone would also take
  // forms such as "01" or "1.".
  bool number(BasicJson& out) {
    const char* start = p_;
    bool whole = true;
    if (p_ != end_ && *p_ == '-') ++p_;
    if (p_ == end_) return false;
    // Nothing may follow a leading zero but a fraction or exponent; in "01" the '1' stays unread
    // and the caller fails on it.
    if (*p_ == '0') {
      ++p_;
    } else if (digit(*p_)) {
      while (p_ != end_ && digit(*p_)) ++p_;
    } else {
      return false;
    }
    if (p_ != end_ && *p_ == '.') {
      whole = false;
      ++p_;
      if (p_ == end_ || !digit(*p_)) return false;
      while (p_ != end_ && digit(*p_)) ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      whole = false;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !digit(*p_)) return false;
      while (p_ != end_ && digit(*p_)) ++p_;
    }
    // The stored type follows the spelling: "-5" is signed, "5" unsigned, "5.0" and "5e0" are
    // doubles. 18446744073709551615 still fits, while one more overflows and falls through to the
    // double below.
    if (whole) {
      if (*start == '-') {
        std::int64_t v = 0;
        if (auto r = std::from_chars(start, p_, v); r.ec == std::errc() && r.ptr == p_) return out = v, true;
      } else {
        std::uint64_t v = 0;
        if (auto r = std::from_chars(start, p_, v); r.ec == std::errc() && r.ptr == p_) return out = v, true;
      }
    }
    // Beyond 64 bits a whole number is read as a double, as nlohmann does. Out of the double's
    // range (huge or vanishing) is left to nlohmann, which has its own rule for each.
    double d = 0;
    auto r = std::from_chars(start, p_, d);
    if (r.ec != std::errc() || r.ptr != p_ || !std::isfinite(d)) return false;
    out = d;
    return true;
  }
};

}  // namespace

std::optional<nlohmann::json> parse_valid(std::string_view text) { return Parser<nlohmann::json>(text).document(); }

// Members keep their order in the text; a repeated key keeps its first position but takes the last
// value.
std::optional<nlohmann::ordered_json> parse_valid_ordered(std::string_view text) {
  return Parser<nlohmann::ordered_json>(text).document();
}

}  // namespace tindrel::core::json
