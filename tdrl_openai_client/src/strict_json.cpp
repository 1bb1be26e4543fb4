/*
 * Parses JSON more strictly than nlohmann does by default and reports errors with line and column.
 * `Document::parse` feeds the text through an iterator that records its position to a handler,
 * which builds the tree and refuses duplicate keys and deep nesting. `Object` then reads typed
 * fields from that tree. The tree stores no offsets, so when a field is wrong `Document::at`
 * parses the kept text again up to the field's path to find its position.
 */
#include "strict_json.hpp"

#include <iterator>
#include <optional>
#include <set>
#include <vector>

#include <fmt/format.h>

namespace tdrl_openai_client::strict {
namespace {

// " at line L column C", the column counting the bytes of the line up to `offset`.
std::string position_in(std::string_view text, std::size_t offset) {
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return fmt::format(" at line {} column {}", line, column);
}

}  // namespace

// Walks the text for the parser and leaves where it stands, so each event knows its offset.
struct MarkingIterator {
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;
  const char* at = nullptr;
  // Points at the handler's `mark`, so copies of the iterator made by the parser report to the
  // same place.
  const char** mark = nullptr;
  reference operator*() const { return *at; }
  MarkingIterator& operator++() {
    *mark = ++at;
    return *this;
  }
  MarkingIterator operator++(int) {
    auto before = *this;
    ++*this;
    return before;
  }
  bool operator==(const MarkingIterator& other) const { return at == other.at; }
};

// Receives the parser's events and builds `doc.root_`. Returning false from an event stops the
// parse, with the reason left in `error`.
struct Builder {
  using json = nlohmann::json;
  Document& doc;
  const char* begin;
  const char* mark;
  // The open containers, outermost first. The pointers stay valid because only the innermost
  // container grows, and the elements it may move are closed already.
  std::vector<json*> stack;
  // Keys seen per open container. Arrays get an unused set too, so that both stacks are pushed and
  // popped together.
  std::vector<std::set<std::string>> keys;
  std::string pending_key;
  std::string error;

  // How far the parser has read, not where the value starts: for a string that is past its closing
  // quote, and a number needs one further byte, if there is one, to show its end.
  std::size_t offset() const { return static_cast<std::size_t>(mark - begin); }

  bool put(json value) {
    json* slot = nullptr;
    if (stack.empty()) {
      doc.root_ = std::move(value);
      slot = &doc.root_;
    } else if (stack.back()->is_array()) {
      stack.back()->push_back(std::move(value));
      slot = &stack.back()->back();
    } else {
      // `key` has always run just before this, so `pending_key` names the present member.
      slot = &((*stack.back())[pending_key] = std::move(value));
    }
    if (slot->is_structured()) {
      // At most `kNestingLimit` - 1 containers can be open. With a limit of 4, the fourth nested
      // one is refused, since 3 + 1 >= 4.
      if (stack.size() + 1 >= kNestingLimit) {
        error = fmt::format("recursion limit exceeded{}", position(offset()));
        return false;
      }
      stack.push_back(slot);
      keys.emplace_back();
    }
    return true;
  }

  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(std::int64_t v) { return put(v); }
  bool number_unsigned(std::uint64_t v) { return put(v); }
  bool number_float(double v, const std::string&) { return put(v); }
  bool string(std::string& v) { return put(std::move(v)); }
  bool binary(json::binary_t&) { return true; }
  bool start_object(std::size_t) { return put(json::object()); }
  bool start_array(std::size_t) { return put(json::array()); }
  bool key(std::string& k) {
    // Without this check the assignment in `put` would silently replace the earlier value. The
    // insert copies `k`, which is still whole for the message and the move below.
    if (!keys.back().insert(k).second) {
      error = fmt::format("duplicate field `{}`{}", k, position(offset()));
      return false;
    }
    pending_key = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool close() {
    stack.pop_back();
    keys.pop_back();
    return true;
  }
  // Keeps only the part of nlohmann's message after the first " - ", since its prefix carries a
  // position in another form. The offset is the parser's own byte count, not the mark.
  bool parse_error(std::size_t byte, const std::string&, const nlohmann::detail::exception& e) {
    std::string_view what = e.what();
    auto dash = what.find(" - ");
    std::string_view detail = dash == std::string_view::npos ? what : what.substr(dash + 3);
    error = fmt::format("invalid JSON ({}){}", detail, position(byte));
    return false;
  }

  std::string position(std::size_t at) const { return position_in(doc.text_, at); }
};

namespace {

// Reads a parsed text again up to the value at `target` (or its end) and keeps how far the
// parser had read there, the offset the first reading saw for it. Only the containers on the
// way to the target are compared with it, so the walk is linear in the text.
struct Locator {
  using json = nlohmann::json;
  Locator(const Path& t, bool end, const char* text) : target(t), want_end(end), begin(text), mark(text) {}
  const Path& target;
  bool want_end;
  const char* begin;
  const char* mark;
  std::size_t depth = 0;                // containers open
  std::size_t matched = 0;              // open containers that lie on the target's path (the outermost ones)
  std::vector<std::size_t> next_index;  // per open container: elements seen
  std::vector<bool> in_array;
  std::string pending_key;
  std::optional<std::size_t> found;

  // Handles the start of a value. For target a, 1 in {"a":[5,6]} the root and the array are on the
  // path, 5 has index 0 and is passed over, and 6 has index 1 at depth 2, where the search stops.
  bool value(bool structured, bool array = false) {
    bool on_path = false;
    // If some open container is off the path, nothing inside it can be the target.
    if (matched == depth) {
      if (depth == 0) {
        on_path = true;
      } else if (depth <= target.size()) {
        const std::string& want = target[depth - 1];
        on_path = in_array.back() ? want == std::to_string(next_index.back()) : want == pending_key;
      }
    }
    // Counted after the comparison, so indices start at 0. Objects count as well, though only
    // arrays use the number.
    if (depth > 0) ++next_index.back();
    if (on_path && depth == target.size() && !want_end) return stop();
    if (structured) {
      ++depth;
      if (on_path) ++matched;
      next_index.push_back(0);
      in_array.push_back(array);
    }
    return true;
  }
  bool close() {
    // The target's own container is one level deeper than its path is long: the root, with an
    // empty path, closes at depth 1.
    if (want_end && matched == depth && depth == target.size() + 1) return stop();
    if (matched == depth) --matched;
    --depth;
    next_index.pop_back();
    in_array.pop_back();
    return true;
  }
  bool stop() {
    // Returning false from here ends the parse early, so the text behind the target is not read.
    found = static_cast<std::size_t>(mark - begin);
    return false;
  }

  bool null() { return value(false); }
  bool boolean(bool) { return value(false); }
  bool number_integer(std::int64_t) { return value(false); }
  bool number_unsigned(std::uint64_t) { return value(false); }
  bool number_float(double, const std::string&) { return value(false); }
  bool string(std::string&) { return value(false); }
  bool binary(json::binary_t&) { return true; }
  bool start_object(std::size_t) { return value(true); }
  bool start_array(std::size_t) { return value(true, true); }
  bool key(std::string& k) {
    // Keys inside containers off the path are never compared, so they are not kept.
    if (matched == depth) pending_key = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

}  // namespace

Result<Document> Document::parse(std::string_view text) {
  Document doc;
  doc.text_ = std::string(text);
  // nlohmann's parser would skip a UTF-8 byte order mark without a word, so it is refused before
  // parsing.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(std::string("expected value at line 1 column 1"));
  // The builder refers to `doc` and its text, so the text must be stored first and stay unchanged
  // during the parse.
  Builder b{doc, doc.text_.data(), doc.text_.data(), {}, {}, {}, {}};
  const char* data = doc.text_.data();
  MarkingIterator first{data, &b.mark};
  MarkingIterator last{data + doc.text_.size(), &b.mark};
  bool ok = nlohmann::json::sax_parse(first, last, &b);
  if (!ok) return std::unexpected(b.error.empty() ? std::string("invalid JSON") : b.error);
  return doc;
}

std::string Document::at(const Path& path, bool end) const {
  const char* data = text_.data();
  Locator l(path, end, data);
  MarkingIterator first{data, &l.mark};
  MarkingIterator last{data + text_.size(), &l.mark};
  nlohmann::json::sax_parse(first, last, &l);
  return position_in(text_, l.found.value_or(0));
}

std::string describe(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case nlohmann::json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: return fmt::format("floating point `{}`", v.get<double>());
    case nlohmann::json::value_t::string:
      // Invalid UTF-8 in the string is replaced here; the default handler of `dump` would throw.
      return fmt::format("string {}", v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    case nlohmann::json::value_t::object: return "map";
    case nlohmann::json::value_t::array: return "sequence";
    default: return "value";
  }
}

// The object is made before the check because its `type_error` words the failure.
Result<Object> Object::of(const Document& doc, const nlohmann::json& value, Path path) {
  Object o(doc, value, path);
  if (!value.is_object()) return std::unexpected(o.type_error(value, "a map", path));
  return o;
}

// Paths run from the document's root, as `Document::at` needs them.
Path Object::child(const char* key) const {
  Path p = path_;
  p.emplace_back(key);
  return p;
}

std::string Object::type_error(const nlohmann::json& found, const char* expected, const Path& path) const {
  return fmt::format("invalid type: {}, expected {}{}", describe(found), expected, doc_->at(path));
}

// A missing field has no position of its own, so the error points to the end of the object that
// lacks it. The pointer returned leads into the tree and lasts only as long as that does.
Result<const nlohmann::json*> Object::value(const char* key) const {
  auto it = obj_->find(key);
  if (it == obj_->end()) return std::unexpected(fmt::format("missing field `{}`{}", key, doc_->at(path_, true)));
  return &*it;
}

Result<std::string> Object::text(const char* key) const {
  auto v = value(key);
  if (!v) return std::unexpected(v.error());
  if (!(*v)->is_string()) return std::unexpected(type_error(**v, "a string", child(key)));
  return (*v)->get<std::string>();
}

// A missing key and an explicit null both give an empty optional; another type is still an error.
Result<std::optional<std::string>> Object::optional_text(const char* key) const {
  auto it = obj_->find(key);
  if (it == obj_->end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return std::unexpected(type_error(*it, "a string", child(key)));
  return std::optional<std::string>(it->get<std::string>());
}

Result<std::uint64_t> Object::unsigned_number(const char* key, std::uint64_t max, const char* type_name) const {
  auto v = value(key);
  if (!v) return std::unexpected(v.error());
  const Path p = child(key);
  // Has to come before the `is_number_integer` test, which is true for unsigned numbers as well.
  // What reaches that test was written with a minus sign and is out of range.
  if ((*v)->is_number_unsigned()) {
    auto n = (*v)->get<std::uint64_t>();
    if (n > max)
      return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}{}", n, type_name, doc_->at(p)));
    return n;
  }
  if ((*v)->is_number_integer())
    return std::unexpected(fmt::format("invalid value: {}, expected {}{}", describe(**v), type_name, doc_->at(p)));
  // Integers too large for 64 bits arrive as floating point, so 18446744073709551616 ends here as
  // a type error.
  return std::unexpected(type_error(**v, type_name, p));
}

Result<Object> Object::object(const char* key) const {
  auto v = value(key);
  if (!v) return std::unexpected(v.error());
  // The extended path lets errors inside the nested object be located from the root.
  return Object::of(*doc_, **v, child(key));
}

}  // namespace tdrl_openai_client::strict
