/*
 * Checks nodes of a parsed document against the types a caller expects, giving either the value or
 * a message that locates the problem. `read_record` looks up each key in the caller's table and
 * runs that field's reader with the path extended by the key, so nested readers report the full
 * way down. The first failure is passed up unchanged and ends the read. Scalar readers judge by
 * style, tag and text together, because the tree itself does not type scalars.
 */
#include "core/yaml/read.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace tindrel::core::yaml {
namespace {

bool is_plain(const Node& node) { return node.kind == Kind::Scalar && node.style == ScalarStyle::Plain; }

// Digits in the given base; nullopt when empty, not digits, or above 64 bits.
std::optional<std::uint64_t> digits(std::string_view s, unsigned base) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
    // Letters are decoded whatever the base, so this is what refuses `12a` in decimal and `0o18`
    // in octal.
    if (d >= base) return std::nullopt;
    // Tested before multiplying, so `v * base + d` cannot wrap. In base 10, with v =
    // 1844674407370955161, a next digit of 5 gives exactly UINT64_MAX and a 6 saturates.
    if (v > (UINT64_MAX - d) / base) return UINT64_MAX;  // saturate: out of range either way
    v = v * base + d;
  }
  return v;
}

struct Integer {
  bool negative = false;
  std::uint64_t magnitude = 0;
};

std::optional<Integer> parse_integer(std::string_view s) {
  Integer out;
  // The sign comes before any base prefix: `-0x10` is negative with magnitude 16.
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    out.negative = s.front() == '-';
    s.remove_prefix(1);
  }
  unsigned base = 10;
  // A bare `0x` stays decimal and then fails on its `x`. A leading zero alone does not mean octal:
  // `010` is ten.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o' || s[1] == 'b')) {
    base = s[1] == 'x' ? 16 : s[1] == 'o' ? 8 : 2;
    s.remove_prefix(2);
  }
  auto v = digits(s, base);
  if (!v) return std::nullopt;
  out.magnitude = *v;
  return out;
}

}  // namespace

// Returns a new path and leaves this one unchanged, so one parent path serves all its children.
Path Path::field(std::string_view key) const {
  Path p;
  p.text_ = text_.empty() ? std::string(key) : fmt::format("{}.{}", text_, key);
  return p;
}

Path Path::index(std::size_t i) const {
  Path p;
  p.text_ = fmt::format("{}[{}]", text_, i);
  return p;
}

std::string error_at(const Path& path, const Node& node, std::string_view what) {
  if (path.text().empty()) return fmt::format("{} at line {} column {}", what, node.start.line, node.start.column);
  return fmt::format("{}: {} at line {} column {}", path.text(), what, node.start.line, node.start.column);
}

std::string describe(const Node& node) {
  switch (node.kind) {
    case Kind::Sequence: return "sequence";
    case Kind::Mapping: return "map";
    case Kind::Scalar: break;
  }
  // Other scalars are shown as strings even when they look like numbers: a plain 42 reads `string
  // "42"`.
  if (node.is_null()) return "unit value";
  return fmt::format("string \"{}\"", node.text);
}

std::string wrong_type(const Path& path, const Node& node, std::string_view expected) {
  return error_at(path, node, fmt::format("invalid type: {}, expected {}", describe(node), expected));
}

Read<void> read_record(const Node& node, const Path& path, std::string_view record, std::span<const Field> fields,
                       RecordRules rules) {
  const std::string expected = fmt::format("struct {}", record);
  std::vector<bool> seen(fields.size(), false);
  // An accepted value that is not a mapping has no entries, so the loop below does nothing and
  // only required fields can still fail.
  if (node.kind != Kind::Mapping && !node.is_empty_plain() && !(rules.null_is_empty && node.is_null())) {
    return std::unexpected(wrong_type(path, node, expected));
  }
  for (const auto& [key, value] : node.entries) {
    if (key->kind != Kind::Scalar) return std::unexpected(wrong_type(path, *key, "field identifier"));
    // Only the key's text is compared, so `"name"` and `name` are the same key, and giving both is
    // a duplicate.
    auto it = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.key == key->text; });
    if (it == fields.end()) continue;
    const auto n = static_cast<std::size_t>(it - fields.begin());
    if (seen[n]) return std::unexpected(error_at(path, *key, fmt::format("duplicate field `{}`", it->key)));
    seen[n] = true;
    // Returning here means a bad value is reported ahead of any missing field.
    if (auto r = it->read(*value, path.field(it->key)); !r) return r;
  }
  for (std::size_t n = 0; n < fields.size(); ++n) {
    if (fields[n].required && !seen[n]) {
      return std::unexpected(error_at(path, node, fmt::format("missing field `{}`", fields[n].key)));
    }
  }
  return {};
}

Read<std::string> read_text(const Node& node, const Path& path) {
  if (node.kind != Kind::Scalar) return std::unexpected(wrong_type(path, node, "a string"));
  return node.text;
}

Read<std::optional<std::string>> read_optional_text(const Node& node, const Path& path) {
  if (node.kind != Kind::Scalar) return std::unexpected(wrong_type(path, node, "a string"));
  if (node.tag == kNullTag) {
    // `is_null` accepts any scalar with the null tag, so the text is checked first: `!!null ~` is
    // absent, `!!null hello` an error.
    const bool null_word = node.text.empty() || node.text == "~" || node.text == "null" || node.text == "Null" ||
                           node.text == "NULL";
    if (!null_word)
      return std::unexpected(
          error_at(path, node, fmt::format("invalid value: string \"{}\", expected null", node.text)));
    return std::optional<std::string>();
  }
  // A quoted "null" is not null and comes back as text.
  if (node.is_null()) return std::optional<std::string>();
  return std::optional<std::string>(node.text);
}

Read<std::uint32_t> read_u32(const Node& node, const Path& path) {
  // Quoted digits are refused. The null test matters for `!!null 5`, which would otherwise parse
  // as 5.
  if (!is_plain(node) || node.is_null()) return std::unexpected(wrong_type(path, node, "u32"));
  auto v = parse_integer(node.text);
  if (!v) return std::unexpected(wrong_type(path, node, "u32"));
  // `-0` passes as 0. A number too big for 64 bits arrives saturated and is refused here as out of
  // range, not as a wrong type.
  if ((v->negative && v->magnitude != 0) || v->magnitude > UINT32_MAX) {
    return std::unexpected(error_at(path, node, fmt::format("invalid value: integer `{}`, expected u32", node.text)));
  }
  return static_cast<std::uint32_t>(v->magnitude);
}

Read<bool> read_bool(const Node& node, const Path& path) {
  // Only these spellings count: `yes`, `on` and a quoted "true" are wrong types.
  if (is_plain(node)) {
    const std::string& t = node.text;
    if (t == "true" || t == "True" || t == "TRUE") return true;
    if (t == "false" || t == "False" || t == "FALSE") return false;
  }
  return std::unexpected(wrong_type(path, node, "a boolean"));
}

}  // namespace tindrel::core::yaml
