/*
 * Takes the longest string value out of a JSON text, so that the rest can be rewritten without it,
 * and splices it back afterwards. `of` puts a short marker in its place and keeps the offsets of
 * its quotes. `put_back` must get the same text, unchanged, since those offsets index into it, and
 * builds the result in that text's buffer.
 */
#include "tdrl_json/cut_string.hpp"

#include <cstring>

#include "string_text.hpp"

namespace tdrl_json {
namespace {

// Control characters are written escaped, and one nobody else writes stands out: the text is
// taken apart only when nothing else in it holds U+0001.
constexpr std::string_view kStandIn = R"("\u0001cut\u0001")";
constexpr std::string_view kOne = R"(\u0001)";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The quotes of the longest string that is a value, not a key.
struct Quotes {
  std::size_t open = 0, close = 0;
};
std::optional<Quotes> longest_value(std::string_view text) {
  std::optional<Quotes> best;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  for (const char* p = begin; p != end;) {
    const auto* open = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
    if (!open) break;
    const char* close = closing_quote(open + 1, end);
    if (close == end) break;
    p = close + 1;
    const char* next = p;
    while (next != end && is_space(*next)) ++next;
    // In `{"a": "bcd"}` the colon rules out `"a"`; the value found has open 6 and close 10.
    if (next != end && *next == ':') continue;
    const Quotes found{static_cast<std::size_t>(open - begin), static_cast<std::size_t>(close - begin)};
    if (!best || found.close - found.open > best->close - best->open) best = found;
  }
  return best;
}

}  // namespace

std::optional<CutString> CutString::of(std::string_view text, std::size_t min) {
  auto quotes = longest_value(text);
  // Length is counted in bytes as written, so `\n` counts as two.
  if (!quotes || quotes->close - quotes->open - 1 < min) return std::nullopt;
  const std::string_view before = text.substr(0, quotes->open), after = text.substr(quotes->close + 1);
  if (before.find(kOne) != std::string_view::npos || after.find(kOne) != std::string_view::npos) return std::nullopt;
  const char* p = text.data() + quotes->open;
  if (!check_string(p, text.data() + text.size()) || p != text.data() + quotes->close + 1) return std::nullopt;
  std::string rest;
  rest.reserve(before.size() + kStandIn.size() + after.size());
  rest += before;
  rest += kStandIn;
  rest += after;
  return CutString(std::move(rest), quotes->open, quotes->close);
}

std::optional<std::string> CutString::put_back(std::string& text, std::string_view written) const {
  const std::size_t at = written.find(kStandIn);
  if (at == std::string_view::npos || written.find(kStandIn, at + 1) != std::string_view::npos) return std::nullopt;
  // The marker's own quotes stay. It is 17 bytes long: found at 5, it gives a head of 6 bytes and
  // a tail from 21, its closing quote.
  const std::string_view head = written.substr(0, at + 1), tail = written.substr(at + kStandIn.size() - 1);
  // The string rewritten where it lies, then moved to follow the head.
  const char* p = text.data() + begin_;
  char* const from = text.data() + begin_ + 1;
  const auto size = static_cast<std::size_t>(rewrite_string(p, text.data() + end_ + 1, from) - from);
  const std::size_t total = head.size() + size + tail.size();
  if (total > text.size()) text.resize(total);
  // This move comes before the head is copied, which could overwrite the string. `written` must
  // not point into `text`, whose buffer is overwritten and may be reallocated.
  std::memmove(text.data() + head.size(), text.data() + begin_ + 1, size);
  std::memcpy(text.data(), head.data(), head.size());
  std::memcpy(text.data() + head.size() + size, tail.data(), tail.size());
  text.resize(total);
  std::string out = std::move(text);
  text.clear();
  return out;
}

}  // namespace tdrl_json
