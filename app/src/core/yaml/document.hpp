#pragma once
// A YAML text read into a tree that keeps what a strict reader needs to see: the scalar style
// (so `~`, `null`, an empty value and a quoted "null" stay apart), tags, every mapping entry in
// document order (duplicates included) and the position of each node. One document only.
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tindrel::core::yaml {

enum class Kind { Scalar, Sequence, Mapping };
enum class ScalarStyle { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

struct Mark {
  std::size_t line = 1;  // 1-based
  std::size_t column = 1;
};

struct Node;
using NodePtr = std::shared_ptr<const Node>;

struct Node {
  Kind kind = Kind::Scalar;
  Mark start;
  std::string tag;  // as written after resolution of handles ("tag:yaml.org,2002:null"); empty: none
  // Scalar
  std::string text;
  ScalarStyle style = ScalarStyle::Plain;
  // Sequence
  std::vector<NodePtr> items;
  // Mapping, in document order; a key given twice appears twice
  std::vector<std::pair<NodePtr, NodePtr>> entries;

  // Nothing after the colon or dash.
  bool is_empty_plain() const;
  // A plain untagged empty, `~`, `null`, `Null` or `NULL`; or a scalar tagged as null.
  bool is_null() const;
};

inline constexpr std::string_view kNullTag = "tag:yaml.org,2002:null";

struct Limits {
  std::size_t max_depth = 128;                 // nested collections
  std::size_t max_expanded_nodes = 1'000'000;  // nodes seen by a walker once aliases are followed
};

// Reads exactly one document. A text without a document reads as an empty plain scalar.
// Aliases share the anchored node. Errors carry the reader's message and position.
std::expected<NodePtr, std::string> parse(std::string_view text, Limits limits = {});

}  // namespace tindrel::core::yaml
