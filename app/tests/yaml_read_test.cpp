/*
 * Parses small YAML texts and checks two layers: the node tree that `parse` builds, and the
 * `read_*` functions that turn its nodes into numbers, texts, lists and records. The document
 * tests look at nodes directly, while the reading tests pick a node out of a parsed mapping and
 * hand it over with a `Path` that ends up at the front of the error. Most failures are compared as
 * text, so message wording and the line and column, both counted from 1, are part of what is
 * pinned down here.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/yaml/document.hpp"
#include "core/yaml/read.hpp"

namespace tindrel::core::yaml {
namespace {

// A failed parse is recorded without stopping the test, and an empty node is returned so that
// callers can still dereference the result.
NodePtr doc(std::string_view text) {
  auto root = parse(text);
  EXPECT_TRUE(root.has_value()) << root.error();
  return root ? *root : std::make_shared<Node>();
}

// Returns the first entry with that key, so a later duplicate has to be reached by index. The
// reference points into the tree and is good only as long as the caller holds the root.
const Node& value_of(const Node& mapping, std::string_view key) {
  for (const auto& [k, v] : mapping.entries) {
    if (k->text == key) return *v;
  }
  ADD_FAILURE() << "no key " << key;
  // Static, because the reference returned for a missing key must outlive this call.
  static const Node none;
  return none;
}

// An unexpected success gives an empty string, so a search for a message in it fails too.
std::string parse_error(std::string_view text, Limits limits = {}) {
  auto root = parse(text, limits);
  EXPECT_FALSE(root.has_value());
  return root ? std::string() : root.error();
}

TEST(YamlDocument, KeepsNullEmptyAndQuotedApart) {
  auto root = doc("a:\nb: ~\nc: null\nd: 'null'\ne: \"\"\nf: NULL\ng: !!null ~\nh: |\n  x\n");
  struct Case {
    const char* key;
    // True only where nothing at all was written: `a:` is both empty and null, `~` is null but not
    // empty, and a quoted 'null' is neither.
    bool empty_plain;
    bool null;
    ScalarStyle style;
  };
  for (const auto& c : std::array<Case, 8>{{{"a", true, true, ScalarStyle::Plain},
                                            {"b", false, true, ScalarStyle::Plain},
                                            {"c", false, true, ScalarStyle::Plain},
                                            {"d", false, false, ScalarStyle::SingleQuoted},
                                            {"e", false, false, ScalarStyle::DoubleQuoted},
                                            {"f", false, true, ScalarStyle::Plain},
                                            {"g", false, true, ScalarStyle::Plain},
                                            {"h", false, false, ScalarStyle::Literal}}}) {
    const Node& v = value_of(*root, c.key);
    EXPECT_EQ(v.is_empty_plain(), c.empty_plain) << c.key;
    EXPECT_EQ(v.is_null(), c.null) << c.key;
    EXPECT_EQ(v.style, c.style) << c.key;
  }
  EXPECT_EQ(value_of(*root, "g").tag, kNullTag);
  EXPECT_EQ(value_of(*root, "h").text, "x\n");
}

TEST(YamlDocument, KeepsDuplicateKeysAndPositions) {
  auto root = doc("a: 1\nb:\n  - x\na: 2\n");
  // Both `a` entries survive in source order; refusing duplicates is left to the record reader.
  ASSERT_EQ(root->entries.size(), 3u);
  EXPECT_EQ(root->entries[2].first->text, "a");
  EXPECT_EQ(root->entries[2].second->text, "2");
  EXPECT_EQ(root->entries[2].first->start.line, 4u);
  const Node& seq = *root->entries[1].second;
  ASSERT_EQ(seq.kind, Kind::Sequence);
  EXPECT_EQ(seq.items[0]->start.line, 3u);
  // Two spaces, the dash and another space come before `x`, which puts it in column 5.
  EXPECT_EQ(seq.items[0]->start.column, 5u);
}

TEST(YamlDocument, ByteOrderMarkOpensTheStream) {
  // The literal is split after the mark because a hex escape takes every hex digit that follows:
  // `\xBFa` would be read as one escape.
  auto root = doc(
      "\xEF\xBB\xBF"
      "a: 1\nb: 2\n");
  ASSERT_EQ(root->entries.size(), 2u);
  EXPECT_EQ(root->entries[0].first->text, "a");
  // The three bytes of the mark take up no column.
  EXPECT_EQ(root->entries[0].first->start.column, 1u);
  EXPECT_EQ(root->entries[1].first->start.line, 2u);
}

TEST(YamlDocument, TextWithoutDocumentIsEmptyValue) {
  for (const char* text : {"", "# only a comment\n", "---\n"}) {
    auto root = doc(text);
    EXPECT_TRUE(root->is_empty_plain()) << '"' << text << '"';
  }
}

TEST(YamlDocument, AliasesShareTheAnchoredValue) {
  auto root = doc("a: &x {k: v}\nb: *x\n&key c: 1\n*key : 2\n");
  ASSERT_EQ(root->entries.size(), 4u);
  // Compares pointers, not contents: the alias is the very node that was anchored.
  EXPECT_EQ(root->entries[0].second, root->entries[1].second);
  EXPECT_EQ(root->entries[3].first->text, "c");
}

TEST(YamlDocument, Refusals) {
  struct Case {
    const char* text;
    const char* contains;
  };
  for (const auto& c : std::array<Case, 5>{{
           {"a: 1\n---\nb: 2\n", "more than one document is not supported at line 2 column 1"},
           {"a: 1\n---\n", "more than one document"},
           {"a: *nope\n", "unknown anchor `nope` at line 1 column 4"},
           {"a: [1, 2\n", "at line 2"},
           {"a: b: c\n", "mapping values are not allowed"},
       }}) {
    EXPECT_NE(parse_error(c.text).find(c.contains), std::string::npos) << c.text << " -> " << parse_error(c.text);
  }
}

TEST(YamlDocument, BoundsDepthAndAliasExpansion) {
  // Four nested lists against a limit of three.
  EXPECT_NE(parse_error("[[[[1]]]]", {.max_depth = 3}).find("nesting deeper than 3 levels"), std::string::npos);
  // Each line after `a` holds ten aliases of the line before, so `a` stands for 10 scalars, `b`
  // for 100 and `j` for 10^10, from a text of ten short lines. The default limits have to stop it.
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (char c = 'b'; c <= 'j'; ++c) {
    const char prev = static_cast<char>(c - 1);
    bomb += fmt::format("{0}: &{0} [*{1}, *{1}, *{1}, *{1}, *{1}, *{1}, *{1}, *{1}, *{1}, *{1}]\n", c, prev);
  }
  EXPECT_NE(parse_error(bomb).find("aliases expand to more than"), std::string::npos);
}

TEST(YamlDocument, NodeLimitMessageNamesWhatGrewTheDocument) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Collections, keys and scalars each count. In the first text the list and 1 to 4 make five
  // nodes, so the scalar 5 at column 14 is one too many. In the second the mapping, `a`, its list
  // and two items make five, and the key `b` goes over. In the last one `b` is the fifth node and
  // the alias after it passes the limit, so the message blames aliases.
  for (const auto& c : {
           Case{"[1, 2, 3, 4, 5, 6]\n", "more than 5 nodes in the document at line 1 column 14"},
           Case{"a: [1, 2]\nb: [3]\nc: [4]\n", "more than 5 nodes in the document at line 2 column 1"},
           Case{"a: &a [1]\nb: [*a, *a]\n", "aliases expand to more than 5 nodes at line 2 column 4"},
           Case{"a: &a [1]\nb: *a\nc: 2\n", "aliases expand to more than 5 nodes at line 2 column 4"},
       }) {
    EXPECT_EQ(parse_error(c.text, {.max_expanded_nodes = 5}), c.message) << c.text;
  }
}

TEST(YamlRead, Scalars) {
  auto root = doc(
      "n: 42\nmax: 4294967295\nneg: -1\nbig: 4294967296\nq: '5'\nword: abc\nnone:\nhex: 0x10\n"
      "t: true\nf: False\nqt: 'true'\n");
  struct U32Case {
    const char* key;
    std::optional<std::uint32_t> value;
    // Compared as a prefix, so a case may leave out the position.
    const char* error;
  };
  // The range is tested at its edge: 4294967295 is 2^32 - 1 and fits, one more does not. A quoted
  // '5' is a string and is not converted.
  for (const auto& c : std::array<U32Case, 8>{{
           {"n", 42u, ""},
           {"max", 4294967295u, ""},
           {"hex", 16u, ""},
           {"neg", std::nullopt, "neg: invalid value: integer `-1`, expected u32 at line 3 column 6"},
           {"big", std::nullopt, "big: invalid value: integer `4294967296`, expected u32 at line 4 column 6"},
           {"q", std::nullopt, "q: invalid type: string \"5\", expected u32 at line 5 column 4"},
           {"word", std::nullopt, "word: invalid type: string \"abc\", expected u32"},
           {"none", std::nullopt, "none: invalid type: unit value, expected u32"},
       }}) {
    auto r = read_u32(value_of(*root, c.key), Path{}.field(c.key));
    if (c.value) {
      ASSERT_TRUE(r.has_value()) << c.key << ": " << r.error();
      EXPECT_EQ(*r, *c.value);
    } else {
      ASSERT_FALSE(r.has_value()) << c.key;
      EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
    }
  }
  // An `expected` equals a plain value only if it holds one, so an error fails here as well.
  EXPECT_EQ(read_bool(value_of(*root, "t"), {}), true);
  EXPECT_EQ(read_bool(value_of(*root, "f"), {}), false);
  EXPECT_FALSE(read_bool(value_of(*root, "qt"), {}).has_value());
  EXPECT_FALSE(read_bool(value_of(*root, "n"), {}).has_value());
}

TEST(YamlRead, TextsAndOptionalTexts) {
  auto root = doc("a:\nb: ~\nc: 'null'\nd: !!null ~\ne: !!null x\nf: 123\ng: [x]\nh: \"\"\n");
  struct Case {
    const char* key;
    bool ok;
    // `nullopt` stands for a null, which differs from the empty text that `""` gives.
    std::optional<std::string> optional;  // read_optional_text
  };
  for (const auto& c : std::array<Case, 7>{{
           {"a", true, std::nullopt},
           {"b", true, std::nullopt},
           {"c", true, "null"},
           {"d", true, std::nullopt},
           {"e", false, std::nullopt},
           {"f", true, "123"},
           {"h", true, ""},
       }}) {
    auto r = read_optional_text(value_of(*root, c.key), Path{}.field(c.key));
    ASSERT_EQ(r.has_value(), c.ok) << c.key;
    if (c.ok) {
      EXPECT_EQ(*r, c.optional) << c.key;
    }
  }
  // The tag promises a null but `x` does not spell one, so this is an error and not the text "x".
  EXPECT_NE(read_optional_text(value_of(*root, "e"), {}).error().find("invalid value: string \"x\", expected null"),
            std::string::npos);
  EXPECT_EQ(read_text(value_of(*root, "a"), {}), "");
  // Where a text is required, a plain `~` is taken as written and not as null.
  EXPECT_EQ(read_text(value_of(*root, "b"), {}), "~");
  EXPECT_EQ(read_text(value_of(*root, "f"), {}), "123");
  auto seq = read_text(value_of(*root, "g"), Path{}.field("g"));
  ASSERT_FALSE(seq.has_value());
  EXPECT_EQ(seq.error(), "g: invalid type: sequence, expected a string at line 7 column 4");
}

struct Pair {
  std::string name;
  // The default shows up in the result when the optional field is absent.
  std::uint32_t size = 7;
};

// Each `Field` has a name, whether it is required, and a function that stores the value in `out`
// through a reference. `out` may be partly filled when a field fails, so it is returned only after
// `read_record` succeeds.
Read<Pair> read_pair(const Node& node, const Path& path, RecordRules rules = {}) {
  Pair out;
  const std::array fields{
      Field{"name", true,
            [&](const Node& n, const Path& p) -> Read<void> {
              auto v = read_text(n, p);
              if (!v) return std::unexpected(v.error());
              out.name = *v;
              return {};
            }},
      Field{"size", false,
            [&](const Node& n, const Path& p) -> Read<void> {
              auto v = read_u32(n, p);
              if (!v) return std::unexpected(v.error());
              out.size = *v;
              return {};
            }},
  };
  if (auto r = read_record(node, path, "Pair", fields, rules); !r) return std::unexpected(r.error());
  return out;
}

// Parse errors and reading errors come back the same way. `root` keeps the nodes alive while the
// list is read, and the `Pair`s own their strings.
Read<std::vector<Pair>> read_pairs(std::string_view text) {
  auto root = parse(text);
  if (!root) return std::unexpected(root.error());
  return read_list<Pair>(**root, Path{}.field("pairs"), [](const Node& n, const Path& p) { return read_pair(n, p); });
}

TEST(YamlRead, Records) {
  // `other` is unknown to the record, so its nested value and even its repetition are ignored; a
  // repeated known field is an error, as the cases below show.
  auto ok = read_pairs("- name: a\n  other: {deep: [1, {x: y}]}\n  other: again\n- {name: b, size: 3}\n");
  ASSERT_TRUE(ok.has_value()) << ok.error();
  ASSERT_EQ(ok->size(), 2u);
  EXPECT_EQ((*ok)[0].name, "a");
  EXPECT_EQ((*ok)[0].size, 7u);
  EXPECT_EQ((*ok)[1].size, 3u);
  // A text without a document reads as an empty list, whereas an explicit `~` is refused.
  EXPECT_TRUE(read_pairs("").value().empty());

  struct Case {
    const char* text;
    const char* error;
  };
  // An item left blank counts as a record without fields and so lacks `name`, but a written `~` is
  // a type error. Where two things are wrong, the earlier one is reported: the bad `size` comes
  // before the second `name`.
  for (const auto& c : std::array<Case, 8>{{
           {"- size: 1\n", "pairs[0]: missing field `name` at line 1 column 3"},
           {"-\n", "pairs[0]: missing field `name` at line 1 column 2"},
           {"- ~\n", "pairs[0]: invalid type: unit value, expected struct Pair at line 1 column 3"},
           {"- [name]\n", "pairs[0]: invalid type: sequence, expected struct Pair"},
           {"- name: a\n  name: a\n", "pairs[0]: duplicate field `name` at line 2 column 3"},
           {"- name: a\n  size: -1\n  name: b\n", "pairs[0].size: invalid value: integer `-1`"},
           {"- {[k]: v, name: a}\n", "pairs[0]: invalid type: sequence, expected field identifier"},
           {"~\n", "pairs: invalid type: unit value, expected a sequence"},
       }}) {
    auto r = read_pairs(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_TRUE(r.error().starts_with(c.error)) << c.text << " -> " << r.error();
  }
  // The keys match exactly and a merge key merges nothing.
  EXPECT_NE(read_pairs("- Name: a\n").error().find("missing field `name`"), std::string::npos);
  // `<<` is just another unknown key, so the second item has no name.
  EXPECT_NE(read_pairs("- &p {name: a}\n- {<<: *p}\n").error().find("pairs[1]: missing field `name`"),
            std::string::npos);
  // With this rule a written null is a record without fields, so the complaint moves from the type
  // to the missing name. The empty path adds no prefix.
  auto null_record = read_pair(*doc("~"), {}, {.null_is_empty = true});
  ASSERT_FALSE(null_record.has_value());
  EXPECT_TRUE(null_record.error().starts_with("missing field `name`")) << null_record.error();
}

}  // namespace
}  // namespace tindrel::core::yaml
