/*
 * Reads a JSON text by recursive descent straight into an nlohmann value, and gives nullopt, with
 * no reason or position, for whatever it does not take. A single cursor runs forward through the
 * text: each method starts at the first byte of its token and, on success, leaves the cursor just
 * past the last. White space between tokens is skipped by the containers and by `document`, not by
 * `value`.
 */
#include "tdrl_json/direct_parse.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "string_text.hpp"
#include "tdrl_json/events.hpp"

namespace tdrl_json {
namespace {

template <class BasicJson>
class Parser {
 public:
  explicit Parser(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  std::optional<BasicJson> document() {
    BasicJson out;
    space();
    if (!value(out, 0)) return std::nullopt;
    space();
    // Only white space may follow the value: `1 2` fails here.
    if (p_ != end_) return std::nullopt;
    return out;
  }

 private:
  // The text is viewed, not copied, and needs no terminating zero: each read is preceded by a
  // check against `end_`.
  const char* p_;
  const char* end_;

  void space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
      return false;
    p_ += word.size();
    return true;
  }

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
      // Set before the word is checked; on a mismatch the failure reaches `document`, which drops
      // the half-built value.
      case 't': out = true; return literal("true");
      case 'f': out = false; return literal("false");
      case 'n': out = nullptr; return literal("null");
      default: return number(out);
    }
  }

  bool object(BasicJson& out, int depth) {
    // The outermost container has depth 1, so one fewer than the limit may nest. This also bounds
    // the recursion.
    if (depth >= kNestingLimit) return false;
    ++p_;
    out = BasicJson::object();
    space();
    // An empty object can close only here. After a comma the loop demands a quote, so `{"a":1,}`
    // fails.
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

  // Laid out once: no escape makes the value longer than its text.
  bool string(std::string& out) {
    out.reserve(static_cast<std::size_t>(closing_quote(p_ + 1, end_) - p_));
    return read_string(p_, end_, out);
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // The grammar is checked by hand because `from_chars` is laxer than JSON: it would take `01` or
  // `1.`.
  bool number(BasicJson& out) {
    const char* start = p_;
    bool whole = true;
    if (p_ != end_ && *p_ == '-') ++p_;
    if (p_ == end_) return false;
    // A leading zero stands alone: in `01` the 1 is left over, and the caller refuses it.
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
    // `5` is stored unsigned, `-5` signed. 18446744073709551615 still fits; one more fails the
    // conversion and falls through to the double.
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

// Members keep the order in which their keys first appear: `{"a":1,"b":2,"a":3}` gives a = 3, then
// b = 2.
std::optional<nlohmann::ordered_json> parse_valid_ordered(std::string_view text) {
  return Parser<nlohmann::ordered_json>(text).document();
}

}  // namespace tdrl_json
