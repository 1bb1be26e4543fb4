// The cut-out of a long string on plain values: the rest read as a value and written compactly,
// the string put back, must give what reading and writing the whole text gives, or nothing.
#include "tdrl_json/cut_string.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tdrl_json/direct_dump.hpp"
#include "tdrl_json/value_text.hpp"

namespace {

using tdrl_json::CutString;
using Change = std::function<void(nlohmann::ordered_json&)>;

// The text read as a value, changed, and written back compactly.
std::optional<std::string> whole(std::string_view text, const Change& change) {
  auto value = tdrl_json::parse_ordered_value(text);
  if (!value) return std::nullopt;
  if (change) change(*value);
  return tdrl_json::dump_compact(*value);
}

std::optional<std::string> through_cut(std::string& text, const Change& change) {
  auto cut = CutString::of(text, 32);
  if (!cut) return std::nullopt;
  auto written = whole(cut->rest(), change);
  if (!written) return std::nullopt;
  return cut->put_back(text, *written);
}

const std::string kPlain(64, 'p');

TEST(CutStringOnValues, GivesTheWholeReadsText) {
  struct Case {
    const char* what;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"plain", R"({"a":")" + kPlain + R"("})"},
      {"escapes the writer writes shorter", R"({"a":")" + kPlain + R"(\/ \u0041 \u00e9 \ud83d\ude00"})"},
      {"control characters and raw UTF-8", R"({"a":")" + kPlain + "\\u0000 \\u001f \xc3\xa9 \x7f\"}"},
      {"in a list, spaces between, shorter strings beside it",
       R"( { "k" : [ "x\n" , ")" + kPlain + R"(\t" , 1 ] , "m" : {"n":"\u00e9"} } )"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto want = whole(c.text, nullptr);
    ASSERT_TRUE(want) << c.text;
    std::string text = c.text;
    EXPECT_EQ(through_cut(text, nullptr), want);
  }
}

TEST(CutStringOnValues, DeclinesWhatItCannotVouchFor) {
  struct Case {
    const char* what;
    std::string text;
    Change change;
  };
  const std::string text = R"({"a":")" + kPlain + R"(","b":1})";
  const std::vector<Case> cases = {
      {"shorter than the least", R"({"a":"short"})", nullptr},
      {"a bad escape", R"({"a":")" + kPlain + R"(\x"})", nullptr},
      {"the stand-in's character elsewhere", R"({"a":")" + kPlain + R"(","b":"\u0001"})", nullptr},
      {"the string dropped", text, [](auto& v) { v.erase("a"); }},
      {"the string repeated", text, [](auto& v) { v["c"] = v["a"]; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string mine = c.text;
    EXPECT_EQ(through_cut(mine, c.change), std::nullopt);
    EXPECT_EQ(mine, c.text);  // left as it was
  }
}

}  // namespace
