#include "tdrl_json/reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "tdrl_json/direct_dump.hpp"
#include "tdrl_json/writer.hpp"

namespace tdrl_json {

Reader Reader::of_text(std::string_view text) { return Reader(events_from_text(text), text, true); }

Reader Reader::of_value(const nlohmann::json& value) { return Reader(events_from_value(value), {}, false); }

std::string Reader::complaint(const Event& at, std::string_view message) const {
  if (!from_text_) return std::string(message);
  std::size_t offset = std::min(at.offset, text_.size());
  // The parser may have read past a value's end into the white space after it; a fault in a
  // value that ends its line belongs on that line, not at the start of the next one.
  const bool value = at.kind != Kind::end && at.kind != Kind::error && at.kind != Kind::end_object &&
                     at.kind != Kind::end_array;
  while (
      value && offset > 0 &&
      (text_[offset - 1] == '\n' || text_[offset - 1] == '\r' || text_[offset - 1] == ' ' || text_[offset - 1] == '\t'))
    --offset;
  return std::string(message) + position_in(text_, offset);
}

std::string position_in(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  auto head = text.substr(0, offset);
  std::size_t line = 1 + static_cast<std::size_t>(std::count(head.begin(), head.end(), '\n'));
  auto newline = head.rfind('\n');
  std::size_t column = newline == std::string_view::npos ? offset : offset - newline - 1;
  return fmt::format(" at line {} column {}", line, column);
}

std::string Reader::syntax(const Event& at) const {
  if (at.kind == Kind::error) return complaint(at, at.text);
  if (at.kind == Kind::end) return complaint(at, "EOF while parsing a value");
  return complaint(at, "expected value");
}

std::string Reader::type_error(const Event& found, std::string_view expected) const {
  switch (found.kind) {
    case Kind::error:
    case Kind::end:
    case Kind::key:
    case Kind::end_object:
    case Kind::end_array: return syntax(found);
    default: return complaint(found, invalid_type(describe(found), expected));
  }
}

std::string Reader::value_error(const Event& found, std::string_view expected) const {
  return complaint(found, invalid_value(describe(found), expected));
}

Result<void> Reader::skip() {
  std::size_t depth = 0;
  do {
    Event& e = take();
    switch (e.kind) {
      case Kind::begin_object:
      case Kind::begin_array: ++depth; break;
      case Kind::end_object:
      case Kind::end_array: --depth; break;
      case Kind::error:
      case Kind::end: return std::unexpected(syntax(e));
      default: break;
    }
  } while (depth > 0);
  return {};
}

Result<void> Reader::finish() {
  Event& e = peek();
  if (e.kind == Kind::end) return {};
  if (e.kind == Kind::error) return std::unexpected(syntax(e));
  return std::unexpected(complaint(e, "trailing characters"));
}

double widen_shortest(float value) {
  // JSON has no infinity (the writer would put null, which no float field reads); 1e39 is past
  // the single-precision range, so it reads back as the same infinite value.
  if (std::isinf(value)) return value > 0 ? 1e39 : -1e39;
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf - 1, value);
  if (ec != std::errc()) return static_cast<double>(value);
  double widened = 0.0;
  std::from_chars(buf, end, widened);
  return widened;
}

std::string dump(const nlohmann::ordered_json& value) { return dump_compact(value); }

}  // namespace tdrl_json
