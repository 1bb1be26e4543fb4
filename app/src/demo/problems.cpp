/*
 * Reads the demo manifest from YAML into coding and design problems. The YAML tree is walked top
 * down: each record reader gives read_record a table of fields, and each field stores its value
 * straight into a member of the record being built. The path grows on the way down, so an error
 * names both the value and its place in the text. The first error ends the whole read, and the
 * partly filled record is dropped.
 */
#include "demo/problems.hpp"

#include <array>
#include <functional>

#include <fmt/format.h>

#include "core/yaml/document.hpp"

namespace tindrel::demo {
namespace {

using core::yaml::Kind;
using core::yaml::Node;
using core::yaml::NodePtr;
using core::yaml::ScalarStyle;

template <class T>
using Read = std::expected<T, std::string>;

// Names the value as it appears in "invalid type" messages. The null test comes after the kind
// tests and before the string case, so a null is not reported as an empty string.
std::string found_text(const Node& n) {
  if (n.kind == Kind::Sequence) return "sequence";
  if (n.kind == Kind::Mapping) return "map";
  if (n.is_null()) return "unit value";
  return fmt::format("string \"{}\"", n.text);
}

// Where the failing value sits: "coding[2].title: ... at line 9 column 12".
std::string located(const std::string& path, std::string message, const Node& n) {
  const std::string where = fmt::format("at line {} column {}", n.start.line, n.start.column);
  // The manifest's root has no path, so its messages start without the colon.
  if (path.empty()) return fmt::format("{} {}", message, where);
  return fmt::format("{}: {} {}", path, message, where);
}

std::unexpected<std::string> wrong_type(const std::string& path, const Node& n, std::string_view expected) {
  return std::unexpected(located(path, fmt::format("invalid type: {}, expected {}", found_text(n), expected), n));
}

// True for a key with nothing after it, as in "constraints:". A quoted "" is not plain and a
// written-out ~ has text, so both fail this test.
bool is_empty_value(const Node& n) { return n.kind == Kind::Scalar && n.style == ScalarStyle::Plain && n.text.empty(); }

// "coding[2]" and "title" give "coding[2].title"; at the root the key stands alone.
std::string join(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : fmt::format("{}.{}", path, key);
}

Read<std::string> read_text(const Node& n, const std::string& path) {
  // Any scalar will do, whatever type YAML would give it: an unquoted 42 is taken as the text
  // "42".
  if (n.kind != Kind::Scalar) return wrong_type(path, n, "a string");
  return n.text;
}

template <class T>
using ItemReader = std::function<Read<T>(const Node&, const std::string&)>;

template <class T>
Read<std::vector<T>> read_list(const Node& n, const std::string& path, const ItemReader<T>& item) {
  std::vector<T> out;
  // A key with no value counts as an empty list, not as a type error.
  if (is_empty_value(n)) return out;
  if (n.kind != Kind::Sequence) return wrong_type(path, n, "a sequence");
  out.reserve(n.items.size());
  for (std::size_t i = 0; i < n.items.size(); ++i) {
    // The index goes into the path, so a fault in the third item of "coding" is reported under
    // "coding[2]".
    auto v = item(*n.items[i], fmt::format("{}[{}]", path, i));
    if (!v) return std::unexpected(std::move(v.error()));
    out.push_back(std::move(*v));
  }
  return out;
}

// One field of a record: its key and how its value is stored.
struct Field {
  // A view, not a copy: the text it points to must outlive the field. The tables here use string
  // literals.
  std::string_view key;
  bool required;
  // Gets the value and its full path, and writes to a target captured by reference.
  std::function<std::expected<void, std::string>(const Node&, const std::string&)> store;
};

// Walks a record mapping: table keys once each, others passed over, then the required check.
std::expected<void, std::string> read_record(const Node& n, const std::string& path, std::string_view expected,
                                             std::vector<Field> fields) {
  // An empty value passes as a record without entries, so the required check below then reports
  // the first missing field at its position.
  if (!is_empty_value(n) && n.kind != Kind::Mapping) return wrong_type(path, n, expected);
  std::vector<bool> seen(fields.size(), false);
  for (const auto& [key, value] : n.entries) {
    // This applies to unknown keys too: a list or map used as a key is refused before any lookup.
    if (key->kind != Kind::Scalar) return wrong_type(path, *key, "field identifier");
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (fields[f].key != key->text) continue;
      // The position is that of the second key, while the path is that of the record holding both.
      if (seen[f]) return std::unexpected(located(path, fmt::format("duplicate field `{}`", key->text), *key));
      seen[f] = true;
      if (auto stored = fields[f].store(*value, join(path, key->text)); !stored) return stored;
      break;
    }
  }
  // Runs only after all entries are read, since keys may come in any order. The first gap in table
  // order is reported, not the first in the text.
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (fields[f].required && !seen[f]) {
      return std::unexpected(located(path, fmt::format("missing field `{}`", fields[f].key), n));
    }
  }
  return {};
}

// The lambda keeps a reference, so the target must stay in place until read_record returns. The
// target is assigned only after a successful read.
Field text_field(std::string_view key, std::string& target) {
  return {key, true, [&target](const Node& n, const std::string& path) -> std::expected<void, std::string> {
            auto v = read_text(n, path);
            if (!v) return std::unexpected(std::move(v.error()));
            target = std::move(*v);
            return {};
          }};
}

template <class T>
Field list_field(std::string_view key, std::vector<T>& target, ItemReader<T> item) {
  // The item reader is copied into the lambda because the parameter ends with this call. The field
  // starts as optional; a caller can set required afterwards.
  return {key, false, [&target, item](const Node& n, const std::string& path) -> std::expected<void, std::string> {
            auto v = read_list<T>(n, path, item);
            if (!v) return std::unexpected(std::move(v.error()));
            target = std::move(*v);
            return {};
          }};
}

// The one field that understands null: plain `~`/null/empty is absent, a quoted "" is present.
Field explanation_field(std::optional<std::string>& target) {
  return {"explanation", false, [&target](const Node& n, const std::string& path) -> std::expected<void, std::string> {
            // With an explicit null tag only the four null spellings are accepted, so "!!null
            // none" is an error and not a missing explanation.
            if (n.kind == Kind::Scalar && n.tag == core::yaml::kNullTag) {
              if (n.text == "~" || n.text == "null" || n.text == "Null" || n.text == "NULL") {
                target.reset();
                return {};
              }
              return std::unexpected(
                  located(path, fmt::format("invalid value: string \"{}\", expected null", n.text), n));
            }
            if (n.kind == Kind::Scalar && n.is_null()) {
              target.reset();
              return {};
            }
            auto v = read_text(n, path);
            if (!v) return std::unexpected(std::move(v.error()));
            target = std::move(*v);
            return {};
          }};
}

Read<std::string> read_string_item(const Node& n, const std::string& path) { return read_text(n, path); }

// The table refers to members of the local record, which outlives the read_record call. The other
// record readers follow the same pattern.
Read<DemoExample> read_example(const Node& n, const std::string& path) {
  DemoExample e;
  auto r = read_record(n, path, "struct DemoExample",
                       {text_field("input", e.input), text_field("output", e.output), explanation_field(e.explanation)});
  if (!r) return std::unexpected(std::move(r.error()));
  return e;
}

Read<DemoTestCase> read_test_case(const Node& n, const std::string& path) {
  DemoTestCase t;
  auto r = read_record(n, path, "struct DemoTestCase",
                       {text_field("input", t.input), text_field("expected_output", t.expected_output)});
  if (!r) return std::unexpected(std::move(r.error()));
  return t;
}

Read<CodingProblem> read_coding_problem(const Node& n, const std::string& path) {
  CodingProblem p;
  auto r = read_record(n, path, "struct CodingProblem",
                       {text_field("id", p.id), text_field("title", p.title), text_field("description", p.description),
                        list_field<std::string>("constraints", p.constraints, read_string_item),
                        list_field<DemoExample>("examples", p.examples, read_example),
                        list_field<DemoTestCase>("test_cases", p.test_cases, read_test_case)});
  if (!r) return std::unexpected(std::move(r.error()));
  return p;
}

Read<DesignProblem> read_design_problem(const Node& n, const std::string& path) {
  DesignProblem p;
  auto r = read_record(n, path, "struct DesignProblem",
                       {text_field("id", p.id), text_field("title", p.title), text_field("description", p.description)});
  if (!r) return std::unexpected(std::move(r.error()));
  return p;
}

}  // namespace

std::expected<DemoManifest, std::string> parse_demo_manifest(std::string_view text) {
  auto root = core::yaml::parse(text);
  if (!root) return std::unexpected(std::move(root.error()));
  DemoManifest m;
  Field coding = list_field<CodingProblem>("coding", m.coding, read_coding_problem);
  Field design = list_field<DesignProblem>("system_design", m.system_design, read_design_problem);
  // Both lists must be named in the manifest, though either may be empty: "coding:" alone passes,
  // leaving the key out does not.
  coding.required = design.required = true;
  auto r = read_record(**root, "", "struct DemoManifest", {std::move(coding), std::move(design)});
  if (!r) return std::unexpected(std::move(r.error()));
  return m;
}

}  // namespace tindrel::demo
