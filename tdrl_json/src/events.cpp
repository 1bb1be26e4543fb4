#include "tdrl_json/events.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include <fmt/format.h>

#include "string_text.hpp"

namespace tdrl_json {
namespace {

// Where the parser stands in the text, and the string it is spared reading. Each string is
// read here in bulk; the parser is shown only its quotes, so that it keeps no growing copies
// of a long string (its token and the raw bytes of it). A string that does not read is left to
// the parser, which then reports its fault as ever; nothing after a fault is read.
struct Cursor {
  const char* mark = nullptr;       // the byte after the last one the parser took
  const char* skip_from = nullptr;  // the first byte of a string read here, until the parser is past it
  const char* skip_to = nullptr;    // its closing quote
  std::size_t skipped = 0;          // bytes the parser was spared so far
  std::string value;                // the string read here
  bool value_ready = false;         // the parser has taken the quotes around `value`
  bool parser_reads = false;        // a string did not read: the parser reads all that follows

  // At the byte after an opening quote.
  void read_string_at(const char* from, const char* end) {
    const char* close = closing_quote(from, end);
    if (close == end) {
      parser_reads = true;
      return;
    }
    value.clear();
    value.reserve(static_cast<std::size_t>(close - from));  // no escape makes the value longer
    const char* p = from - 1;
    if (!read_string(p, end, value) || p != close + 1) {
      parser_reads = true;
      return;
    }
    skip_from = from;
    skip_to = close;
  }
};

// Walks the text for the parser and leaves where it stands in the cursor, so each event knows
// how far the parser had read. The byte after an opening quote of a string read in bulk is
// shown as its closing quote; stepping past it steps past the whole string.
struct MarkingIterator {
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* at = nullptr;
  const char* end = nullptr;
  Cursor* cursor = nullptr;

  reference operator*() const { return at == cursor->skip_from && at != nullptr ? *cursor->skip_to : *at; }
  MarkingIterator& operator++() {
    if (at == cursor->skip_from && at != nullptr) {
      cursor->skipped += static_cast<std::size_t>(cursor->skip_to - cursor->skip_from);
      at = cursor->skip_to + 1;
      cursor->skip_from = nullptr;
      cursor->value_ready = true;
    } else {
      // Outside the strings read here, every quote the parser takes opens a string.
      if (*at == '"' && !cursor->parser_reads) cursor->read_string_at(at + 1, end);
      ++at;
    }
    cursor->mark = at;
    return *this;
  }
  MarkingIterator operator++(int) {
    auto before = *this;
    ++*this;
    return before;
  }
  bool operator==(const MarkingIterator& other) const { return at == other.at; }
};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

class Collector {
 public:
  Collector(std::string_view text, std::vector<Event>& out, FaultWording wording)
      : text_(text), out_(out), wording_(wording) {
    cursor_.mark = text.data();
    // The parser's own text names the token it read: it is shown every byte.
    cursor_.parser_reads = wording == FaultWording::parser;
  }

  Cursor* cursor() { return &cursor_; }

  bool null() { return push(Kind::null); }
  bool boolean(bool v) {
    push(Kind::boolean);
    out_.back().boolean = v;
    return true;
  }
  bool number_integer(std::int64_t v) {
    push(Kind::integer);
    out_.back().i = v;
    return true;
  }
  bool number_unsigned(std::uint64_t v) {
    push(Kind::unsigned_integer);
    out_.back().u = v;
    return true;
  }
  bool number_float(double v, const std::string&) {
    push(Kind::floating);
    out_.back().f = v;
    return true;
  }
  bool string(std::string& v) {
    push(Kind::string);
    out_.back().text = take_string(v);
    return true;
  }
  bool binary(nlohmann::json::binary_t&) { return true; }
  bool key(std::string& v) {
    push(Kind::key);
    out_.back().text = take_string(v);
    return true;
  }
  bool start_object(std::size_t) { return open(Kind::begin_object); }
  bool start_array(std::size_t) { return open(Kind::begin_array); }
  bool end_object() {
    --depth_;
    return push(Kind::end_object);
  }
  bool end_array() {
    --depth_;
    return push(Kind::end_array);
  }

  bool parse_error(std::size_t parser_position, const std::string&, const nlohmann::detail::exception& ex) {
    // The parser counts only the bytes it was shown.
    const std::size_t position = parser_position + cursor_.skipped;
    Kind before = out_.empty() ? Kind::end : out_.back().kind;
    // The token began after the last event, past separators and white space.
    std::size_t from = out_.empty() ? 0 : out_.back().offset;
    while (from < text_.size() && std::string_view(" \t\n\r:,").find(text_[from]) != std::string_view::npos) ++from;
    char token_start = from < text_.size() ? text_[from] : '\0';
    Event e;
    e.kind = Kind::error;
    e.text = wording_ == FaultWording::parser ? parser_message(ex)
                                              : syntax_message(ex, token_start, depth_ == 0 && !out_.empty(), before);
    e.offset = position < text_.size() ? position : text_.size();
    out_.push_back(std::move(e));
    return false;
  }

  void finish() { push(Kind::end); }

 private:
  bool push(Kind kind) {
    Event e;
    e.kind = kind;
    e.offset = static_cast<std::size_t>(cursor_.mark - text_.data());
    out_.push_back(std::move(e));
    return true;
  }

  std::string take_string(std::string& parsed) {
    if (!cursor_.value_ready) return std::move(parsed);
    cursor_.value_ready = false;
    return std::move(cursor_.value);
  }

  bool open(Kind kind) {
    if (++depth_ >= kNestingLimit) {
      push(Kind::error);
      out_.back().text = kTooDeep;
      return false;
    }
    return push(kind);
  }

  // The parser's text without its own heading (kind, number and position).
  static std::string parser_message(const nlohmann::detail::exception& ex) {
    std::string_view what = ex.what();
    auto dash = what.find(" - ");
    return fmt::format("invalid JSON ({})", dash == std::string_view::npos ? what : what.substr(dash + 3));
  }

  // The parser's own texts name its grammar states; say what went wrong in our words.
  // `token_start`: first character of the token that failed; `complete`: a whole value was read.
  static std::string syntax_message(const nlohmann::detail::exception& ex, char token_start, bool complete,
                                    Kind before) {
    if (ex.id == 406) return "number out of range";
    std::string_view what = ex.what();
    std::string_view context;
    std::string_view detail;
    if (auto at = what.find("while parsing "); at != std::string_view::npos) {
      context = what.substr(at + 14);
      auto dash = context.find(" - ");
      if (dash != std::string_view::npos) detail = context.substr(dash + 3);
      context = context.substr(0, dash);
    }
    const bool in_object = context == "object key" || context == "object separator" || context == "object";
    if (contains(detail, "missing closing quote")) return "EOF while parsing a string";
    if (contains(detail, "control character"))
      return "control character (\\u0000-\\u001F) found while parsing a string";
    if (contains(detail, "after backslash") || contains(detail, "4 hex digits")) return "invalid escape";
    if (contains(detail, "must be followed by U+DC00")) return "lone leading surrogate in hex escape";
    if (contains(detail, "surrogate") || contains(detail, "UTF-8")) return "invalid unicode code point";
    if (contains(detail, "invalid number")) return "invalid number";
    if (contains(detail, "invalid literal")) {
      if (context == "object key") return "key must be a string";
      if (context == "object separator") return "expected `:`";
      if (context == "object") return "expected `,` or `}`";
      if (context == "array") return "expected `,` or `]`";
      if (complete) return "trailing characters";
      return token_start == 't' || token_start == 'f' || token_start == 'n' ? "expected ident" : "expected value";
    }
    // Newer parsers say so in their own words for an input with no character at all.
    if (contains(what, "attempting to parse an empty input")) return "EOF while parsing a value";
    if (contains(detail, "unexpected end of input")) {
      if (in_object) return "EOF while parsing an object";
      if (context == "array" || before == Kind::begin_array) return "EOF while parsing a list";
      return "EOF while parsing a value";
    }
    if (context == "object separator") return "expected `:`";
    if (context == "object") return "expected `,` or `}`";
    if (context == "object key") return contains(detail, "unexpected '}'") ? "trailing comma" : "key must be a string";
    if (context == "array") return "expected `,` or `]`";
    if (contains(detail, "expected end of input")) return "trailing characters";
    if (contains(detail, "unexpected ']'") && before != Kind::begin_array) return "trailing comma";
    return "expected value";
  }

  std::string_view text_;
  std::vector<Event>& out_;
  FaultWording wording_;
  Cursor cursor_;
  int depth_ = 0;
};

// Checks the grammar and the nesting limit only.
struct Validator {
  int depth = 0;
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(std::int64_t) { return true; }
  bool number_unsigned(std::uint64_t) { return true; }
  bool number_float(double, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(nlohmann::json::binary_t&) { return true; }
  bool key(std::string&) { return true; }
  bool start_object(std::size_t) { return ++depth < kNestingLimit; }
  bool start_array(std::size_t) { return ++depth < kNestingLimit; }
  bool end_object() { return --depth, true; }
  bool end_array() { return --depth, true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

}  // namespace

bool is_json_text(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return false;
  Validator v;
  return nlohmann::json::sax_parse(text.begin(), text.end(), &v);
}

std::vector<Event> events_from_text(std::string_view text, FaultWording wording) {
  std::vector<Event> out;
  // A guess for short documents; a long one is mostly long strings, each a single event.
  out.reserve(std::min<std::size_t>(text.size() / 32 + 16, 4096));
  if (text.starts_with("\xEF\xBB\xBF")) {
    Event e;
    e.kind = Kind::error;
    e.text = "expected value";
    e.offset = 1;
    out.push_back(std::move(e));
    return out;
  }
  Collector collector(text, out, wording);
  const char* end = text.data() + text.size();
  MarkingIterator first{text.data(), end, collector.cursor()};
  MarkingIterator last{end, end, collector.cursor()};
  if (nlohmann::json::sax_parse(first, last, &collector)) collector.finish();
  return out;
}

std::vector<Event> events_from_value(const nlohmann::json& value) {
  std::vector<Event> out;
  struct Frame {
    const nlohmann::json* container;
    nlohmann::json::const_iterator next;
  };
  std::vector<Frame> stack;
  auto emit = [&](const nlohmann::json& v) {
    Event e;
    using T = nlohmann::json::value_t;
    switch (v.type()) {
      case T::null: e.kind = Kind::null; break;
      case T::boolean:
        e.kind = Kind::boolean;
        e.boolean = v.get<bool>();
        break;
      case T::number_integer: {
        auto n = v.get<std::int64_t>();
        if (n < 0) {
          e.kind = Kind::integer;
          e.i = n;
        } else {
          e.kind = Kind::unsigned_integer;
          e.u = static_cast<std::uint64_t>(n);
        }
        break;
      }
      case T::number_unsigned:
        e.kind = Kind::unsigned_integer;
        e.u = v.get<std::uint64_t>();
        break;
      case T::number_float:
        e.kind = Kind::floating;
        e.f = v.get<double>();
        break;
      case T::string:
        e.kind = Kind::string;
        e.text = v.get_ref<const std::string&>();
        break;
      case T::object:
        e.kind = Kind::begin_object;
        e.u = v.size();
        stack.push_back({&v, v.cbegin()});
        break;
      case T::array:
        e.kind = Kind::begin_array;
        e.u = v.size();
        stack.push_back({&v, v.cbegin()});
        break;
      default: e.kind = Kind::null; break;  // binary and discarded values do not occur in arguments
    }
    out.push_back(std::move(e));
  };
  emit(value);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.container->cend()) {
      Event e;
      e.kind = top.container->is_object() ? Kind::end_object : Kind::end_array;
      out.push_back(std::move(e));
      stack.pop_back();
      continue;
    }
    auto it = top.next++;
    if (top.container->is_object()) {
      Event k;
      k.kind = Kind::key;
      k.text = it.key();
      out.push_back(std::move(k));
    }
    emit(*it);  // may grow `stack`: `top` is not used after this
  }
  Event end;
  end.kind = Kind::end;
  out.push_back(std::move(end));
  return out;
}

}  // namespace tdrl_json
