/*
 * Pins what reading a record from JSON gives, character for character: the record written back as
 * compact text, or the exact complaint. A sample record and its descriptions come first, since
 * they hold the keys, defaults and aliases that the cases rely on. Two parameterised suites then
 * run pairs of text and outcome, one straight from the text, with positions in its complaints, and
 * one through an already parsed nlohmann value, which has none. The remaining tests cover long
 * strings, the nesting limit, how found values are named, values of any kind and how floats are
 * written.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tdrl_json/complaints.hpp"
#include "tdrl_json/reader.hpp"
#include "tdrl_json/writer.hpp"

namespace json = tdrl_json;

namespace {

// The names in JSON come from the Variants table below, not from here; `auto` is a C++ keyword and
// could not be an enumerator.
enum class Method { automatic, process, disabled };

// Read from an object or from a list in field order: ["b","n"] gives name b and note n.
struct Item {
  std::string name;
  std::optional<std::string> note;
};

// The initial values serve as defaults for the fields described as defaulted, so an absent `count`
// is written as 7. `direction` is the exception: its description names a function, and that
// function's value wins over "TB".
struct Doc {
  std::uint32_t count = 7;
  std::string title;
  std::optional<std::string> subtitle;
  std::vector<Item> items;
  std::string direction = "TB";
  Method method = Method::automatic;
  float ratio = 0.2f;
};

// Differs from the member's own "TB" on purpose of the cases: the expected texts show which of the
// two defaults was taken.
std::string fallback_direction() { return "from-fallback"; }

}  // namespace

// An explicit specialisation has to stand in a namespace that encloses tdrl_json, so the unnamed
// namespace is closed before it and opened again after. It also has to come before the first use
// that would instantiate the template.
template <>
struct json::Variants<Method> {
  // The order matters to the complaints: an unknown name is answered with the alternatives listed
  // as they stand here, `auto`, `process`, `disabled`.
  static constexpr std::array<std::pair<std::string_view, Method>, 3> values{
      {{"auto", Method::automatic}, {"process", Method::process}, {"disabled", Method::disabled}}};
};

template <>
struct json::Record<Item> {
  static constexpr std::string_view name = "Item";
  // With omit_when_absent an empty note leaves no key behind, so {"name":"a","note":null} is
  // written as {"name":"a"}. The subtitle of Doc lacks it and is written as null.
  static constexpr auto fields = std::make_tuple(json::required("name", &Item::name),
                                                 json::optional("note", &Item::note).omit_when_absent());
};

template <>
struct json::Record<Doc> {
  static constexpr std::string_view name = "Doc";
  // This order is both the order of the written keys and the meaning of each place in the list
  // form. There [1,"t"] is refused although an object may leave `subtitle` out, while [1,"t",null]
  // is enough, as the four fields after it are defaulted. For [] the complaint says length 1:
  // `count` takes its default and `title`, at index 1, is the first that cannot. A clash of `dir`
  // with `direction` is reported under the main key.
  static constexpr auto fields = std::make_tuple(
      json::defaulted("count", &Doc::count), json::required("title", &Doc::title),
      json::optional("subtitle", &Doc::subtitle), json::defaulted("items", &Doc::items),
      json::defaulted("direction", &Doc::direction, fallback_direction).also("dir"),
      json::defaulted("method", &Doc::method), json::defaulted("ratio", &Doc::ratio));
};

namespace {

struct Case {
  const char* text;
  // Columns count bytes from 1, so a raw two-byte character moves everything after it by two; a
  // text that ends before its first byte is faulted at column 0.
  const char* outcome;  // the written record, or the exact complaint
};

// Folds success and failure into one string, so that a single comparison covers the fields, their
// order, the defaults and the wording of a complaint.
std::string outcome_of_text(const char* text) {
  auto r = json::read_text<Doc>(text);
  return r ? json::write_text(*r) : r.error();
}

// The text goes through nlohmann's parser first, which throws on bad syntax, so the cases for this
// path have to be valid JSON.
std::string outcome_of_value(const char* text) {
  auto r = json::read_value<Doc>(nlohmann::json::parse(text));
  return r ? json::write_text(*r) : r.error();
}

// Both suites instantiated on this fixture run the same test body; the second one puts strings,
// long or escaped, ahead of the fault.
class FromText : public ::testing::TestWithParam<Case> {};
TEST_P(FromText, GivesRecordOrExactComplaint) { EXPECT_EQ(outcome_of_text(GetParam().text), GetParam().outcome); }

// What a record with only its title set is written as. The ratio is the float 0.2f and still has
// to come out as 0.2.
constexpr const char* kDefaults =
    R"({"count":7,"title":"t","subtitle":null,"items":[],"direction":"from-fallback","method":"auto","ratio":0.2})";

// A number is over only once the next byte is seen, which shows in the columns. In {"title":5} the
// 5 is byte 10 and the fault is given at 11, the brace; when white space follows, as in [1 2] or
// before a line end, the fault stays on the number's last byte. Strings and null are faulted at
// their own last byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, FromText,
    ::testing::Values(
        Case{R"( {"title":"t"} )", kDefaults}, Case{"\n\t{\"title\":\"t\"}\r\n", kDefaults},
        Case{
            R"({"title":"t","Title":"x","unknown":[1,{"a":[null]}],"count":3})",
            R"({"count":3,"title":"t","subtitle":null,"items":[],"direction":"from-fallback","method":"auto","ratio":0.2})"},
        Case{
            R"({"title":"t","items":[{"name":"a","note":null},["b","n"],["c",null]]})",
            R"({"count":7,"title":"t","subtitle":null,"items":[{"name":"a"},{"name":"b","note":"n"},{"name":"c"}],"direction":"from-fallback","method":"auto","ratio":0.2})"},
        Case{R"({"title":"t","dir":"LR","method":{"process":null},"ratio":1})",
             R"({"count":7,"title":"t","subtitle":null,"items":[],"direction":"LR","method":"process","ratio":1.0})"},
        // Missing and repeated fields, aliases colliding with their key.
        Case{"{}", "missing field `title` at line 1 column 2"},
        Case{R"({"count":1,"count":1,"title":"t"})", "duplicate field `count` at line 1 column 18"},
        Case{R"({"title":"t","direction":"a","dir":"b"})", "duplicate field `direction` at line 1 column 34"},
        Case{R"({"title":"t","items":[{"note":"n"}]})", "missing field `name` at line 1 column 34"},
        // Types and widths.
        Case{R"({"title":5})", "invalid type: integer `5`, expected a string at line 1 column 11"},
        Case{R"({"title":null})", "invalid type: null, expected a string at line 1 column 13"},
        Case{R"({"title":"t","count":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 24"},
        Case{R"({"title":"t","count":4294967296})",
             "invalid value: integer `4294967296`, expected u32 at line 1 column 32"},
        Case{R"({"title":"t","count":2.0})", "invalid type: floating point `2.0`, expected u32 at line 1 column 25"},
        Case{R"({"title":"t","count":1e2})", "invalid type: floating point `100.0`, expected u32 at line 1 column 25"},
        Case{R"({"title":"t","ratio":"0.2"})", "invalid type: string \"0.2\", expected f32 at line 1 column 26"},
        // A value that ends its line is faulted on that line.
        Case{"{\"title\":\"t\",\"count\":2.0\r\n}",
             "invalid type: floating point `2.0`, expected u32 at line 1 column 24"},
        Case{"{\"title\":\"t\",\n  \"ratio\": \"0.2\"\n}",
             "invalid type: string \"0.2\", expected f32 at line 2 column 16"},
        Case{R"({"title":"t","items":null})", "invalid type: null, expected a sequence at line 1 column 25"},
        Case{R"({"title":"t","items":["x"]})", "invalid type: string \"x\", expected struct Item at line 1 column 25"},
        Case{
            R"({"title":"t\"q\n"})",
            "{\"count\":7,\"title\":\"t\\\"q\\n\",\"subtitle\":null,\"items\":[],\"direction\":\"from-fallback\",\"method\":\"auto\",\"ratio\":0.2}"},
        Case{R"({"title":true})", "invalid type: boolean `true`, expected a string at line 1 column 13"},
        Case{"[]", "invalid length 1, expected struct Doc with 7 elements at line 1 column 2"},
        Case{"null", "invalid type: null, expected struct Doc at line 1 column 4"},
        Case{R"("doc")", "invalid type: string \"doc\", expected struct Doc at line 1 column 5"},
        // Enumerations.
        Case{R"({"title":"t","method":"Process"})",
             "unknown variant `Process`, expected one of `auto`, `process`, `disabled` at line 1 column 31"},
        Case{R"({"title":"t","method":{"process":1}})", "invalid type: integer `1`, expected unit at line 1 column 35"},
        Case{R"({"title":"t","method":1})", "expected value at line 1 column 24"},
        Case{R"({"title":"t","method":{}})", "expected value at line 1 column 24"},
        // Positional form.
        Case{R"([1,"t"])", "invalid length 2, expected struct Doc with 7 elements at line 1 column 7"},
        Case{
            R"([1,"t",null])",
            R"({"count":1,"title":"t","subtitle":null,"items":[],"direction":"from-fallback","method":"auto","ratio":0.2})"},
        Case{R"([1])", "invalid length 1, expected struct Doc with 7 elements at line 1 column 3"},
        Case{R"([1,"t",null,[],"d","auto",0.5,9])", "trailing characters at line 1 column 32"},
        Case{R"([1,"t",null,[],"d","auto",0.5,])", "trailing comma at line 1 column 31"},
        // Syntax, placement and nesting.
        Case{"", "EOF while parsing a value at line 1 column 0"},
        Case{"   ", "EOF while parsing a value at line 1 column 3"},
        Case{"\xEF\xBB\xBF{\"title\":\"t\"}", "expected value at line 1 column 1"},
        Case{R"({"title":"t"} x)", "trailing characters at line 1 column 15"},
        Case{R"({"title":"t"}{})", "trailing characters at line 1 column 14"},
        Case{"```json\n{\"title\":\"t\"}\n```", "expected value at line 1 column 1"},
        Case{"{\"title\":\n\"t\",}", "trailing comma at line 2 column 5"},
        Case{R"({"title":"t")", "EOF while parsing an object at line 1 column 12"},
        Case{R"({"title" "t"})", "expected `:` at line 1 column 12"},
        Case{R"({"title":"t" "x"})", "expected `,` or `}` at line 1 column 16"},
        Case{R"({title:1})", "key must be a string at line 1 column 3"},
        Case{R"({"title":"t","items":[1 2]})", "invalid type: integer `1`, expected struct Item at line 1 column 23"},
        Case{R"({"title":"t","x":[1 2]})", "expected `,` or `]` at line 1 column 21"},
        Case{R"({"title":"t","x":[1,)", "EOF while parsing a value at line 1 column 20"},
        Case{R"({"title":"ab)", "EOF while parsing a string at line 1 column 12"},
        Case{"{\"title\":\"a\tb\"}",
             "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 12"},
        Case{R"({"title":"\q"})", "invalid escape at line 1 column 12"},
        Case{R"({"title":tru})", "expected ident at line 1 column 13"},
        Case{R"({"title":-})", "invalid number at line 1 column 11"},
        Case{R"({"title":5,garbage)", "invalid type: integer `5`, expected a string at line 1 column 11"}));

// Strings are read in bulk beside the parser: a fault after them keeps its place in the text,
// and what they hold is read as ever.
INSTANTIATE_TEST_SUITE_P(
    AfterStrings, FromText,
    ::testing::Values(
        Case{R"({"title":"t\"\\\n\u00e9\ud83d\ude00","x":[1 2]})", "expected `,` or `]` at line 1 column 45"},
        Case{R"({"title":"t","x":"a"tru})", "expected `,` or `}` at line 1 column 24"},
        Case{R"({"title":"t","x":1"y"})", "expected `,` or `}` at line 1 column 21"},
        Case{"{\"title\":\"t\",\n\"x\":\"\\u0041\\n\\t\" \"y\"}", "expected `,` or `}` at line 2 column 20"},
        Case{R"({"title":"t","x":tr"ue"})", "expected ident at line 1 column 20"},
        Case{"{\"title\":\"\xC3\xA9\\/\",\"x\":\"\\ud800\"}",
             "lone leading surrogate in hex escape at line 1 column 28"},
        Case{"{\"title\":\"t\",\"x\":\"a\x01\"}",
             "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 20"},
        Case{
            R"({"title":"\u00e9\ud83d\ude00\"\\\/\b\f\n\r\t","Title":""})",
            "{\"count\":7,\"title\":\"\xC3\xA9\xF0\x9F\x98\x80\\\"\\\\/\\b\\f\\n\\r\\t\",\"subtitle\":null,\"items\":[],"
            "\"direction\":\"from-fallback\",\"method\":\"auto\",\"ratio\":0.2}"}));

// The title takes 4 bytes a line in the text, 20000 in all, and 3 in the value.
TEST(FromText, LongStringIsReadWholeAndFaultsAfterItKeepTheirPlace) {
  std::string lines;
  for (int i = 0; i < 5000; ++i) lines += "ab\\n";
  auto read = json::read_text<Doc>(R"({"title":")" + lines + R"(","count":2})");
  ASSERT_TRUE(read.has_value()) << read.error();
  std::string expected;
  for (int i = 0; i < 5000; ++i) expected += "ab\n";
  EXPECT_EQ(read->title, expected);
  EXPECT_EQ(read->count, 2U);
  // Ten bytes stand before the title's content and 20000 in it; the closing quote is byte 20011,
  // the minus 20021, and the brace that shows the number to be bad 20022.
  EXPECT_EQ(outcome_of_text((R"({"title":")" + lines + R"(","count":-})").c_str()),
            "invalid number at line 1 column 20022");
}

TEST(FromText, NestingLimitCountsTheOutermostLevel) {
  // The object is the first level and the lists make up the rest, so 127 levels are one object
  // around 126 lists.
  auto nested = [](int levels) {
    return std::string(R"({"title":"t","x":)") + std::string(static_cast<std::size_t>(levels - 1), '[') +
           std::string(static_cast<std::size_t>(levels - 1), ']') + "}";
  };
  // The deepest text that still reads; one more level is refused, even though the lists belong to
  // an unknown key whose value is not kept.
  EXPECT_TRUE(json::read_text<Doc>(nested(127)).has_value());
  auto deep = json::read_text<Doc>(nested(128));
  ASSERT_FALSE(deep.has_value());
  // Searching backwards from position 0 can match only at the start, so this compares the
  // beginning and leaves the column open.
  EXPECT_EQ(deep.error().rfind("recursion limit exceeded at line 1 column ", 0), 0u) << deep.error();
  // Far beyond the limit the answer must still be a plain failure, not an exhausted stack.
  EXPECT_FALSE(json::read_text<Doc>(nested(100000)).has_value());
}

class FromValue : public ::testing::TestWithParam<Case> {};
TEST_P(FromValue, SameRulesWithoutPositions) { EXPECT_EQ(outcome_of_value(GetParam().text), GetParam().outcome); }

// A parsed nlohmann object holds each key once, so a duplicate can only be shown with an alias
// beside its key. Some complaints differ from the text path: a number for `method` is named here,
// where the text path says "expected value", and surplus list elements are reported by the length
// of the whole list, 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, FromValue,
    ::testing::Values(
        Case{R"({"title":"t"})", kDefaults}, Case{"{}", "missing field `title`"},
        Case{R"({"title":5})", "invalid type: integer `5`, expected a string"},
        Case{R"({"title":"t","count":5000000000})", "invalid value: integer `5000000000`, expected u32"},
        Case{R"({"title":"t","dir":"a","direction":"b"})", "duplicate field `direction`"},
        Case{R"([1,"t",null,[],"d","auto",0.5,9,9])", "invalid length 9, expected fewer elements in array"},
        Case{"[]", "invalid length 1, expected struct Doc with 7 elements"},
        Case{R"({"title":"t","method":1})", "invalid type: integer `1`, expected string or map"},
        Case{R"({"title":"t","method":{}})", "invalid value: map, expected map with a single key"},
        Case{
            R"({"title":"t","method":{"disabled":null}})",
            R"({"count":7,"title":"t","subtitle":null,"items":[],"direction":"from-fallback","method":"disabled","ratio":0.2})"},
        Case{R"({"title":"t","method":"x"})", "unknown variant `x`, expected one of `auto`, `process`, `disabled`"}));

TEST(Describe, NamesFoundValuesTheSameOnBothPaths) {
  struct D {
    const char* json;
    const char* named;
  };
  // Floats are named without an exponent and with a fraction, so 1e2 becomes 100.0 and 1.5e-7
  // becomes 0.00000015. 18446744073709551615 is the largest unsigned 64-bit integer and must not
  // turn into a float.
  for (auto [text, named] :
       {D{"null", "null"}, D{"false", "boolean `false`"}, D{"-3", "integer `-3`"},
        D{"18446744073709551615", "integer `18446744073709551615`"}, D{"1.5", "floating point `1.5`"},
        D{"1e2", "floating point `100.0`"}, D{"1e21", "floating point `1000000000000000000000.0`"},
        D{"1.5e-7", "floating point `0.00000015`"}, D{"-0.25", "floating point `-0.25`"},
        D{R"("a\"b\\")", R"(string "a\"b\\")"}, D{"[1]", "sequence"}, D{"{}", "map"}}) {
    // One expected name serves the parsed value and the reader's peek, so the two ways of
    // describing cannot drift apart.
    EXPECT_EQ(json::describe(nlohmann::json::parse(text)), named) << text;
    auto r = json::Reader::of_text(text);
    EXPECT_EQ(json::describe(r.peek()), named) << text;
  }
}

// A found text is quoted back by a short prefix that never splits a character, so a complaint
// about a huge value stays small.
TEST(Describe, LongTextsAreQuotedByAPrefix) {
  // These lengths sit around the limit of 100 bytes, so that the cut falls right before, inside or
  // after a character.
  const std::string a98(98, 'a'), a99(99, 'a'), a100(100, 'a');
  struct D {
    std::string text;
    std::string named;
  };
  // The limit applies to the raw bytes: 99 letters and a two-byte character fall back to 99, since
  // a cut at 100 would split it. Escaping comes afterwards, so 98 letters, a quote and a line feed
  // fill the 100 and are shown as 102. The count in brackets is that of the whole text, 99 + 2 + 4
  // = 105 in the third case.
  for (const auto& [text, named] : {
           D{a100, "string \"" + a100 + "\""},
           D{a100 + "b", "string \"" + a100 + "\"... (101 bytes)"},
           D{a99 + "\xC3\xA9tail", "string \"" + a99 + "\"... (105 bytes)"},       // é would be cut
           D{a98 + "\xE2\x82\xAC", "string \"" + a98 + "\"... (101 bytes)"},       // € would be cut
           D{a98 + "\"\n" + "z", "string \"" + a98 + "\\\"\\n\"... (101 bytes)"},  // escapes after the cut
           D{std::string(5u << 20, 'x'), "string \"" + std::string(100, 'x') + "\"... (5242880 bytes)"},
       }) {
    // dump adds the quotes and escapes that the reader's path needs; the expected byte count is
    // still that of the unescaped text.
    const std::string json_text = nlohmann::json(text).dump();
    EXPECT_EQ(json::describe(nlohmann::json(text)), named) << text.size();
    auto r = json::Reader::of_text(json_text);
    EXPECT_EQ(json::describe(r.peek()), named) << text.size();
  }
  // An unknown name is cut at the same 100 bytes, and with a single alternative the words "one of"
  // are left out.
  EXPECT_EQ(json::unknown_variant(a100 + "tail", {"auto"}),
            "unknown variant `" + a100 + "`... (104 bytes), expected `auto`");
  EXPECT_EQ(json::unknown_variant("x", {"auto"}), "unknown variant `x`, expected `auto`");
}

TEST(AnyValue, KeepsKeyOrderAndEveryKind) {
  // `z` stands before `a` so that a reader that sorts its keys would fail the comparison, which
  // also needs the literal to be free of spaces.
  const char* text = R"({"z":1,"a":[true,null,-2,1.5,"s",{"k":{}}],"m":{}})";
  auto v = json::read_text<nlohmann::ordered_json>(text);
  ASSERT_TRUE(v.has_value()) << v.error();
  EXPECT_EQ(json::dump(*v), text);
  auto from_value = json::read_value<nlohmann::ordered_json>(nlohmann::json::parse(text));
  ASSERT_TRUE(from_value.has_value());
  // Only the list is compared, because nlohmann::json has sorted the outer keys by then, and
  // ordered_json objects are equal only with their keys in the same order.
  EXPECT_EQ(from_value->at("a"), v->at("a"));
}

TEST(Writer, FloatsInShortestForm) {
  // Widened to double, 0.2f is about 0.200000003, so the shortest digits have to be found for the
  // float itself.
  EXPECT_EQ(json::dump(json::write(0.2f)), "0.2");
  EXPECT_EQ(json::dump(json::write(0.7f)), "0.7");
  // The fraction stays on a whole number, so that it reads back as floating point and not as an
  // integer.
  EXPECT_EQ(json::dump(json::write(1.0f)), "1.0");
}

}  // namespace
