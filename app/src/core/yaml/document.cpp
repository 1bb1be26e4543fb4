/*
 * Turns libyaml's event stream into a tree of shared nodes. `parse` pulls one event at a time and
 * hands it to `Builder`, which keeps a stack of the collections still open. Each completed node
 * passes through `finish`, which records its anchor and attaches it to the collection on top of
 * the stack, or makes it the root. Sizes are added up on the way, so the cost of following aliases
 * is known without walking the tree. The first error from the parser or the builder ends the read.
 */
#include "core/yaml/document.hpp"

#include <map>
#include <optional>

#include <fmt/format.h>
#include <yaml.h>

namespace tindrel::core::yaml {
namespace {

// libyaml counts lines and columns from 0.
Mark mark_of(const yaml_mark_t& m) { return {m.line + 1, m.column + 1}; }

std::string at(Mark m) { return fmt::format("at line {} column {}", m.line, m.column); }

std::string text_of(const yaml_char_t* p) { return p ? std::string(reinterpret_cast<const char*>(p)) : std::string(); }

ScalarStyle style_of(yaml_scalar_style_t s) {
  switch (s) {
    case YAML_SINGLE_QUOTED_SCALAR_STYLE: return ScalarStyle::SingleQuoted;
    case YAML_DOUBLE_QUOTED_SCALAR_STYLE: return ScalarStyle::DoubleQuoted;
    case YAML_LITERAL_SCALAR_STYLE: return ScalarStyle::Literal;
    case YAML_FOLDED_SCALAR_STYLE: return ScalarStyle::Folded;
    default: return ScalarStyle::Plain;
  }
}

struct Anchored {
  NodePtr node;
  // Nodes a walker meets here, this one included, with aliases followed.
  std::size_t expanded;
  bool aliased;  // an alias inside it counts towards `expanded`
};

struct Frame {
  std::shared_ptr<Node> node;
  std::string anchor;
  std::size_t expanded = 1;
  bool aliased = false;
  NodePtr pending_key;  // mappings: key waiting for its value
};

class Builder {
 public:
  explicit Builder(Limits limits) : limits_(limits) {}

  std::expected<void, std::string> handle(const yaml_event_t& e) {
    const Mark start = mark_of(e.start_mark);
    switch (e.type) {
      case YAML_DOCUMENT_START_EVENT:
        if (documents_++ > 0) return fail(fmt::format("more than one document is not supported {}", at(start)));
        return {};
      case YAML_SCALAR_EVENT: {
        auto n = std::make_shared<Node>();
        n->kind = Kind::Scalar;
        n->start = start;
        n->tag = text_of(e.data.scalar.tag);
        // Copied by length, since a double-quoted scalar may contain a NUL (`"\0"`), where
        // `text_of` would stop.
        n->text.assign(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
        n->style = style_of(e.data.scalar.style);
        return finish(std::move(n), text_of(e.data.scalar.anchor), 1, false, start);
      }
      case YAML_ALIAS_EVENT: {
        auto it = anchors_.find(text_of(e.data.alias.anchor));
        if (it == anchors_.end()) {
          return fail(fmt::format("unknown anchor `{}` {}", text_of(e.data.alias.anchor), at(start)));
        }
        // An alias costs the full size of its target: if `a` is a list of 9 scalars (10 nodes),
        // `[*a, *a]` counts 1 + 10 + 10 = 21. A collection's anchor is recorded only when it
        // closes, so a collection cannot contain itself and the tree has no cycles.
        return finish(it->second.node, {}, it->second.expanded, true, start);
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        // Checked before the push: with a limit of 128, the 129th nested collection is refused,
        // while scalars inside the 128th are still accepted.
        if (stack_.size() >= limits_.max_depth) {
          return fail(fmt::format("nesting deeper than {} levels {}", limits_.max_depth, at(start)));
        }
        auto n = std::make_shared<Node>();
        const bool seq = e.type == YAML_SEQUENCE_START_EVENT;
        n->kind = seq ? Kind::Sequence : Kind::Mapping;
        n->start = start;
        n->tag = text_of(seq ? e.data.sequence_start.tag : e.data.mapping_start.tag);
        stack_.push_back({std::move(n), text_of(seq ? e.data.sequence_start.anchor : e.data.mapping_start.anchor), 1,
                          false, nullptr});
        return {};
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: {
        // The parser emits balanced start and end events, so the stack is not empty here.
        Frame f = std::move(stack_.back());
        stack_.pop_back();
        // Read before the call, whose arguments move the node out of `f`.
        const Mark node_start = f.node->start;
        return finish(std::move(f.node), std::move(f.anchor), f.expanded, f.aliased, node_start);
      }
      default: return {};
    }
  }

  NodePtr root() {
    if (root_) return root_;
    return std::make_shared<Node>();  // no document: an empty plain scalar
  }

 private:
  static std::expected<void, std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

  std::expected<void, std::string> finish(NodePtr node, std::string anchor, std::size_t expanded, bool aliased,
                                          Mark start) {
    // An anchor name used again replaces the earlier one, so an alias means the latest node
    // completed under that name.
    if (!anchor.empty()) anchors_[anchor] = {node, expanded, aliased};
    if (stack_.empty()) {
      root_ = std::move(node);
      return {};
    }
    Frame& parent = stack_.back();
    parent.expanded += expanded;
    parent.aliased = parent.aliased || aliased;
    if (parent.expanded > limits_.max_expanded_nodes) {
      // Without an alias the text itself holds that many nodes: say so, not that aliases grew it.
      if (!parent.aliased)
        return fail(fmt::format("more than {} nodes in the document {}", limits_.max_expanded_nodes, at(start)));
      return fail(fmt::format("aliases expand to more than {} nodes {}", limits_.max_expanded_nodes, at(start)));
    }
    // A mapping's children arrive as key, value, key, value: the first of each pair waits in
    // `pending_key` and the second completes the entry. Keys are not compared, which is how
    // duplicates survive for the reader to refuse.
    if (parent.node->kind == Kind::Sequence) {
      parent.node->items.push_back(std::move(node));
    } else if (!parent.pending_key) {
      parent.pending_key = std::move(node);
    } else {
      parent.node->entries.emplace_back(std::move(parent.pending_key), std::move(node));
      parent.pending_key.reset();
    }
    return {};
  }

  Limits limits_;
  std::vector<Frame> stack_;
  std::map<std::string, Anchored, std::less<>> anchors_;
  NodePtr root_;
  int documents_ = 0;
};

// Owns the parser's buffers; a copy would free them twice.
struct Parser {
  yaml_parser_t p;
  Parser() { yaml_parser_initialize(&p); }
  ~Parser() { yaml_parser_delete(&p); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
};

// Lives for one turn of the parse loop and frees the event's strings at its end, so `Builder`
// copies whatever it keeps.
struct Event {
  yaml_event_t e{};
  ~Event() { yaml_event_delete(&e); }
};

std::string parser_error(const yaml_parser_t& p) {
  std::string message = p.problem ? p.problem : "invalid YAML";
  if (p.context) message = fmt::format("{} {}", p.context, message);
  return fmt::format("{} {}", message, at(mark_of(p.problem_mark)));
}

}  // namespace

bool Node::is_empty_plain() const {
  return kind == Kind::Scalar && style == ScalarStyle::Plain && tag.empty() && text.empty();
}

bool Node::is_null() const {
  if (kind != Kind::Scalar) return false;
  // The tag outweighs style and text: `!!null "x"` is null here, and `read_optional_text` checks
  // the text itself.
  if (tag == kNullTag) return true;
  if (style != ScalarStyle::Plain || !tag.empty()) return false;
  return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

std::expected<NodePtr, std::string> parse(std::string_view text, Limits limits) {
  // A byte-order mark may open a UTF-8 stream; with the encoding set it would read as content.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  Parser parser;
  yaml_parser_set_input_string(&parser.p, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  yaml_parser_set_encoding(&parser.p, YAML_UTF8_ENCODING);
  Builder builder(limits);
  for (;;) {
    Event event;
    if (!yaml_parser_parse(&parser.p, &event.e)) return std::unexpected(parser_error(parser.p));
    // Reading on to the end of the stream, not just of the first document, is what brings a second
    // document or a late syntax error to light.
    if (event.e.type == YAML_STREAM_END_EVENT) break;
    if (auto r = builder.handle(event.e); !r) return std::unexpected(r.error());
  }
  return builder.root();
}

}  // namespace tindrel::core::yaml
