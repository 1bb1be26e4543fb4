// The quick reader and writer must agree with nlohmann: the same texts accepted, the same values,
// every text nlohmann refuses refused (the caller then reports nlohmann's fault), the same text written.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../fuzz/json_depth.hpp"
#include "core/json/direct_dump.hpp"
#include "core/json/direct_parse.hpp"
#include "core/json/value_text.hpp"

namespace {

using tindrel::core::json::parse_valid;
using tindrel::core::json::parse_valid_ordered;

// The outermost array counts as a level: nested(2) is [[]].
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// nlohmann's verdict under the same nesting limit (127 levels pass, 128 do not).
bool nlohmann_accepts(const std::string& text) {
  // nlohmann's parser has no nesting limit of its own, so the depth is measured apart. accept
  // reports a broken text as false where parse would throw.
  return nlohmann::json::accept(text) && tindrel::fuzz::json_nesting_depth(text) < 128;
}

// Compares in three steps: whether the text is accepted, whether the values are equal, and whether
// they dump alike. For a refused text only the first applies.
void expect_agrees(const std::string& text) {
  // The text may hold ill-formed UTF-8, on which dump throws by default. Replacing the bad bytes
  // and escaping the rest to ASCII keeps the trace printable.
  SCOPED_TRACE(
      testing::Message() << "text: "
                         << nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace));
  auto quick = parse_valid(text);
  if (!nlohmann_accepts(text)) {
    EXPECT_FALSE(quick.has_value());
    return;
  }
  // Leaves this helper before an empty result is dereferenced, but not the calling test, which is
  // why the mutation loop looks at HasFailure itself.
  ASSERT_TRUE(quick.has_value());
  auto slow = nlohmann::json::parse(text);
  EXPECT_EQ(*quick, slow);
  // Kinds matter beyond equality: 1 and 1.0 compare equal but dump differently.
  EXPECT_EQ(quick->dump(), slow.dump());
}

TEST(JsonDirectParse, AgreesWithNlohmannOnEdgeCases) {
  // Neighbouring cases pin the edges. 18446744073709551615 is the largest unsigned 64-bit integer,
  // and the next number up becomes a double; 2e308 is too large for a double and is refused. -0
  // reads as the integer 0, while -0.0 keeps its sign. The 1 inside 127 arrays adds no level, so
  // that text still passes.
  const std::vector<std::string> cases = {
      // values and white space
      "null",
      "true",
      "false",
      " \t\r\n{} \n",
      "[]",
      "[1,2,3]",
      R"({"a":{"b":[{}]}})",
      "",
      " ",
      "nul",
      "truex",
      "[1,]",
      "{,}",
      R"({"a":1,})",
      R"({"a" 1})",
      R"({a:1})",
      "[1 2]",
      "{}{}",
      "\v1",
      "[\f]",
      R"({"a":1}x)",
      // numbers
      "0",
      "-0",
      "-0.0",
      "1e5",
      "1E+5",
      "1e-5",
      "0.5",
      "-12.25e3",
      "01",
      "-",
      "1.",
      ".5",
      "1e",
      "1e+",
      "+1",
      "0x10",
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775808",
      "-9223372036854775809",
      "123456789012345678901234567890",
      "1.7976931348623157e308",
      "2e308",
      "-2e308",
      "NaN",
      "Infinity",
      // strings
      R"("")",
      R"("plain")",
      R"("\"\\\/\b\f\n\r\t")",
      R"("\u0041\u00e9\u20ac")",
      R"("\u0000")",
      R"("\uD83D\uDE00")",
      R"("\uD83D")",
      R"("\uDE00")",
      R"("\uD83Dx")",
      R"("\uD83D\u0041")",
      R"("\u12")",
      R"("\u12G4")",
      R"("\x")",
      R"("\)",
      "\"open",
      "\"tab\tinside\"",
      "\"nl\ninside\"",
      std::string("\"nul\0inside\"", 12),
      "\"\xC3\xA9\"",
      "\"\xE2\x82\xAC\"",
      "\"\xF0\x9F\x98\x80\"",
      "\"\xC0\xAF\"",
      "\"\xC3\"",
      "\"\xE0\x80\xAF\"",
      "\"\xED\xA0\x80\"",
      "\"\xF4\x90\x80\x80\"",
      "\"\xF5\x80\x80\x80\"",
      "\"\x80\"",
      "\"\xFF\"",
      "\"\xE2\x82\"",
      "\"12345678\\n12345678\"",
      "\"1234567\xC3\xA9"
      "12345678\"",
      // keys
      R"({"a":1,"a":2})",
      R"({"":0})",
      R"({"\u00e9":true})",
      R"({"a":[1,{"b":null}],"c":"d"})",
      // nesting at the limit and beyond it
      nested(127),
      nested(128),
      std::string(127, '[') + "1" + std::string(127, ']'),
      std::string(60, '[') + std::string(60, '{'),
  };
  for (const auto& text : cases) expect_agrees(text);
}

TEST(JsonDirectParse, AgreesOnMutatedTexts) {
  const std::string base =
      R"({"token":"t0k","cmd":"extract_problem","args":{"imageData":"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAA",)"
      R"("n":[-1,0.5,1e3,18446744073709551615],"s":"\u00e9\n\"x\"","o":{"k":[true,false,null]}}})";
  // The fixed seed gives the same 5000 texts on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  const std::string alphabet = "{}[]\",:\\0123456789-+.eEtrufalsn \t\n\x01\x7F\xC3\xA9\xED\xF0";
  for (int i = 0; i < 5000; ++i) {
    std::string text = base;
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = rng() % text.size();
      switch (rng() % 3) {
        case 0: text[at] = alphabet[rng() % alphabet.size()]; break;
        // erase stops at the end of the text when fewer bytes are left than asked for, so only the
        // start has to be in range.
        case 1: text.erase(at, 1 + rng() % 4); break;
        default: text.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
      }
      // The next edit takes a remainder by the size, so the text must keep at least one byte.
      if (text.empty()) text.push_back('x');
    }
    expect_agrees(text);
    if (testing::Test::HasFailure()) return;
  }
}

TEST(JsonDirectParse, LongStringsAreCopiedWhole) {
  // Every length around the eight-byte steps, with the special byte at each place.
  for (std::size_t n = 0; n < 40; ++n) {
    // The second entry is the JSON escape, a backslash and an n; a raw newline inside a string
    // would be refused.
    for (std::string special : {"", "\\n", "\xC3\xA9"}) {
      for (std::size_t at = 0; at <= n; ++at) {
        // With n = 2, at = 1 and the escape, the body is a, backslash, n, b. Over all lengths the
        // special bytes fall before, on and across an eight-byte boundary.
        std::string body = std::string(at, 'a') + special + std::string(n - at, 'b');
        expect_agrees("\"" + body + "\"");
      }
    }
  }
  const std::string big(3'000'000, 'Q');
  auto value = parse_valid(R"({"args":{"imageData":")" + big + R"("}})");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ((*value)["args"]["imageData"].get_ref<const std::string&>(), big);
}

TEST(JsonDirectParse, OrderedValuesKeepKeyOrderAndLastOfARepeatedKey) {
  auto quick = parse_valid_ordered(R"({"z":1,"a":2,"z":3})");
  ASSERT_TRUE(quick.has_value());
  EXPECT_EQ(quick->dump(), nlohmann::ordered_json::parse(R"({"z":1,"a":2,"z":3})").dump());
  // The literal fixes the result apart from nlohmann's behaviour: z keeps its first place but
  // takes its last value, 3.
  EXPECT_EQ(quick->dump(), R"({"z":3,"a":2})");
}

TEST(JsonDirectParse, ParseValueStillNamesTheFault) {
  // A refused text goes on to the full parser for its message and position.
  auto bad = tindrel::core::json::parse_value("{\"a\":\"\xC3\"}");
  ASSERT_FALSE(bad.has_value());
  EXPECT_NE(bad.error().find("line 1"), std::string::npos) << bad.error();
  // 1e-400 is too small for a double and becomes zero, which is no fault, unlike 2e308.
  // parse_value must give nlohmann's value here whether or not the quick reader takes the text.
  auto vanishing = tindrel::core::json::parse_value("[1e-400]");
  ASSERT_TRUE(vanishing.has_value());
  EXPECT_EQ(*vanishing, nlohmann::json::parse("[1e-400]"));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The quick writer must write what nlohmann's writer writes, byte for byte, in both forms.

namespace {

using tindrel::core::json::dump_compact;

// Joins 0 to 23 pieces at random, so a lone lead byte such as C3 can land before any other piece
// or at the end. The NUL piece is built by count, since a bare literal would give an empty string.
std::string random_text(std::mt19937& rng) {
  static const std::vector<std::string> pieces = {"a",
                                                  "Z",
                                                  "0",
                                                  "+",
                                                  "/",
                                                  "=",
                                                  " ",
                                                  "\"",
                                                  "\\",
                                                  "\n",
                                                  "\t",
                                                  "\b",
                                                  "\f",
                                                  "\r",
                                                  std::string(1, '\0'),
                                                  "\x01",
                                                  "\x1f",
                                                  "\x7f",
                                                  "\xC3\xA9",
                                                  "\xE2\x82\xAC",
                                                  "\xF0\x9F\x98\x80",
                                                  "\xC3",
                                                  "\xFF",
                                                  "\xED\xA0\x80",
                                                  "abcdefgh"};
  std::string s;
  const std::size_t n = rng() % 24;
  for (std::size_t i = 0; i < n; ++i) s += pieces[rng() % pieces.size()];
  return s;
}

template <class BasicJson>
BasicJson random_value(std::mt19937& rng, int depth) {
  // From depth 4 on the remainder is at most 5, so only scalars are drawn and the recursion ends.
  // Arrays and objects, remainders 6 and 7, appear at depths 0 to 3.
  switch (rng() % (depth > 3 ? 6 : 8)) {
    case 0: return nullptr;
    case 1: return rng() % 2 == 0;
    // Spans -2147483648 to 2147483647, so both signs get written.
    case 2: return static_cast<std::int64_t>(rng()) - (1LL << 31);
    // The shift puts 32 random bits in the upper half, so about half of the values exceed the
    // signed 64-bit range and must be written as unsigned.
    case 3: return static_cast<std::uint64_t>(rng()) << 32;
    case 4: return static_cast<double>(rng()) / 1e3 - 1e6;
    case 5: return random_text(rng);
    case 6: {
      auto a = BasicJson::array();
      for (std::size_t i = rng() % 4; i > 0; --i) a.push_back(random_value<BasicJson>(rng, depth + 1));
      return a;
    }
    default: {
      auto o = BasicJson::object();
      // A key drawn twice overwrites the earlier member, so the object can end up with fewer
      // members than draws.
      for (std::size_t i = rng() % 4; i > 0; --i) o[random_text(rng)] = random_value<BasicJson>(rng, depth + 1);
      return o;
    }
  }
}

template <class BasicJson>
void expect_same_text(const BasicJson& v) {
  for (bool ascii : {false, true}) {
    EXPECT_EQ(dump_compact(v, ascii), v.dump(-1, ' ', ascii, BasicJson::error_handler_t::replace)) << "ascii " << ascii;
  }
}

TEST(JsonDirectDump, WritesWhatNlohmannWrites) {
  std::mt19937 rng(11);
  for (int i = 0; i < 3000; ++i) {
    expect_same_text(random_value<nlohmann::json>(rng, 0));
    // Run for both types because member order differs: json sorts its keys, ordered_json keeps the
    // order of insertion.
    expect_same_text(random_value<nlohmann::ordered_json>(rng, 0));
    if (testing::Test::HasFailure()) return;
  }
  // Every length around the eight-byte steps, with a byte to escape at each place.
  for (std::size_t n = 0; n < 24; ++n) {
    // The quote and 0x05 are escaped in both forms, 0x7F and é only in the ASCII one, so the plain
    // form must pass those two through unchanged.
    for (std::string special : {"", "\"", "\x7f", "\x05", "\xC3\xA9"}) {
      for (std::size_t at = 0; at <= n; ++at) {
        expect_same_text(nlohmann::json(std::string(at, 'a') + special + std::string(n - at, 'b')));
      }
    }
  }
  expect_same_text(nlohmann::json{{"data", std::string(3'000'000, 'Q')}, {"n", 1.5}, {"e", nlohmann::json::object()}});
}

}  // namespace
