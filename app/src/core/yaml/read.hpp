#pragma once
// Typed reading of a parsed document into records, by one rule set: keys match exactly, keys a
// record does not list are skipped with their values, a listed key given twice or a required
// key missing refuses the text, and a value of the wrong kind is refused naming what was
// expected. Messages carry the path to the value and its position.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/yaml/document.hpp"

namespace tindrel::core::yaml {

template <class T>
using Read = std::expected<T, std::string>;

// Keys and list positions leading to a value: "models[2].fallback".
class Path {
 public:
  Path field(std::string_view key) const;
  Path index(std::size_t i) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// "models[2]: {what} at line 9 column 5"; the path is left out at the top level.
std::string error_at(const Path& path, const Node& node, std::string_view what);
// The node as a wrong-type message shows it: "unit value", "sequence", "map", "string \"x\"".
std::string describe(const Node& node);
std::string wrong_type(const Path& path, const Node& node, std::string_view expected);

struct Field {
  std::string_view key;
  bool required = false;
  std::function<Read<void>(const Node& value, const Path& path)> read;
};

struct RecordRules {
  bool null_is_empty = false;  // a null value counts as a mapping without keys
};

// Reads a mapping (an empty plain value counts as one without keys) into the fields, in
// document order; then reports the first required field missing, in table order.
Read<void> read_record(const Node& node, const Path& path, std::string_view record, std::span<const Field> fields,
                       RecordRules rules = {});

// Any scalar, as written.
Read<std::string> read_text(const Node& node, const Path& path);
// Absent when null (see Node::is_null); a null tag on another value is an invalid value.
Read<std::optional<std::string>> read_optional_text(const Node& node, const Path& path);
Read<std::uint32_t> read_u32(const Node& node, const Path& path);
Read<bool> read_bool(const Node& node, const Path& path);

// A sequence (an empty plain value counts as an empty one), item by item.
template <class T, class ReadItem>
Read<std::vector<T>> read_list(const Node& node, const Path& path, ReadItem read_item) {
  std::vector<T> out;
  if (node.is_empty_plain()) return out;
  if (node.kind != Kind::Sequence) return std::unexpected(wrong_type(path, node, "a sequence"));
  out.reserve(node.items.size());
  for (std::size_t i = 0; i < node.items.size(); ++i) {
    Read<T> item = read_item(*node.items[i], path.index(i));
    if (!item) return std::unexpected(std::move(item.error()));
    out.push_back(std::move(*item));
  }
  return out;
}

}  // namespace tindrel::core::yaml
