// Reading an answer with its long string cut out and writing it back with the string put in
// place must give what reading and writing the whole answer gives, or nothing (the caller then
// reads it whole), and build the reply in the answer's own bytes.
#include "core/json/cut_string.hpp"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generation/generated_solution.hpp"

namespace tindrel::core {
namespace {

using generation::GeneratedSolution;
using json::CutString;

// What the commands reply with, read from `text` whole: a coding answer or a design one.
std::optional<std::string> whole(std::string_view text, bool design) {
  if (design) {
    auto record = generation::parse_system_design_solution(text);
    if (!record) return std::nullopt;
    return generation::serialize_generated_solution(GeneratedSolution{std::move(*record)});
  }
  auto record = generation::parse_coding_solution(text);
  if (!record) return std::nullopt;
  return generation::serialize_generated_solution(GeneratedSolution{std::move(*record)});
}

// The same through the cut: nothing where the cut declines, the rest does not read, or the
// string cannot be put back.
std::optional<std::string> through_cut(std::string& text, bool design, std::size_t min = 32) {
  auto cut = CutString::of(text, min);
  if (!cut) return std::nullopt;
  auto written = whole(cut->rest(), design);
  if (!written) return std::nullopt;
  return cut->put_back(text, *written);
}

std::string coding(std::string_view code_json, std::string_view tail = "") {
  return R"({"code":")" + std::string(code_json) +
         R"j(","complexity":{"time":"O(n)","time_explanation":"one pass","space":"O(1)","space_explanation":"none"})j" +
         std::string(tail) + "}";
}

TEST(CutString, GivesTheWholeReadsReplyForEveryEscape) {
  struct Case {
    const char* what;
    std::string text;
    bool design = false;
  };
  const std::string plain(64, 'p');
  const std::vector<Case> cases = {
      {"plain", coding(plain)},
      {"short escapes", coding(plain + R"(\"q\" \\ \b\f\n\r\t)")},
      {"escapes the writer writes shorter", coding(plain + R"(\/ \u0041 \u00e9 \u00E9 \u2028 \u0022 \u005c \u005C)")},
      {"control characters", coding(plain + R"(\u0000 \u001f \u0008 \u000a \u007f)")},
      {"a surrogate pair", coding(plain + R"(\ud83d\ude00 \uD83D\uDE00)")},
      {"raw UTF-8 and DEL", coding(plain + "\xc3\xa9 \xe2\x80\xa8 \xf0\x9f\x98\x80 \x7f")},
      {"an escape at each end", coding(R"(\n)" + plain + R"(\u00e9)")},
      {"keys in another order, spaces between",
       R"( { "explanation" : ["x"] , "complexity":{"space_explanation":"n","space":"s","time_explanation":"t",)"
       R"j("time":"O(1)"}, "code" : ")j" +
           plain + R"(\n" , "unknown":[1,{"a":"b"}] } )"},
      {"shorter strings beside it", coding(plain, R"(,"edge_cases":["a\n","\u00e9"],"assumptions":["\\"])")},
      {"a design answer's string in a list",
       R"({"id":"i","title":"t","problem_statement":"p","functional_requirements":["short",")" + plain +
           R"(\u00e9\n"],"data_model":"d","api_design":"a","high_level_diagram":"h","detailed_diagram":"g"})",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto want = whole(c.text, c.design);
    ASSERT_TRUE(want) << c.text;
    std::string text = c.text;
    EXPECT_EQ(through_cut(text, c.design), want);
  }
}

TEST(CutString, DeclinesWhatItCannotVouchFor) {
  struct Case {
    const char* what;
    std::string text;
  };
  const std::string plain(64, 'p');
  const std::vector<Case> cases = {
      {"shorter than the least", coding("short")},
      {"a bad escape", coding(plain + R"(\x)")},
      {"a lone low surrogate", coding(plain + R"(\ude00)")},
      {"a high surrogate alone", coding(plain + R"(\ud83d x)")},
      {"a raw control character", coding(plain + "\x01")},
      {"ill-formed UTF-8", coding(plain + "\xc3(")},
      {"the stand-in's character elsewhere", coding(plain, R"(,"explanation":["\u0001"])")},
      {"the stand-in elsewhere, the long string dropped",
       coding("c", R"(,"notes":")" + plain + R"(","explanation":["\u0001cut\u0001"])")},
      {"the long string under a key the record drops", coding("c", R"(,"notes":")" + plain + "\"")},
      {"the long string where a number goes", R"({"code":"c","complexity":")" + plain + "\"}"},
      {"a fault after the string", coding(plain, ",}")},
      {"a missing field after the string", R"({"code":")" + plain + R"("})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = c.text;
    EXPECT_EQ(through_cut(text, false), std::nullopt);
    // A text put back only when it reads whole, and left as it was when declined.
    EXPECT_EQ(text, c.text);
  }
}

TEST(CutString, BuildsTheReplyInTheAnswersBytes) {
  // An answer streamed into a buffer laid out at its bound: the reply is written where it lies.
  std::string text;
  text.reserve(1 << 16);
  text = coding(std::string(4000, 'x') + R"(\n\u00e9)");
  const char* bytes = text.data();
  const auto want = whole(text, false);
  auto reply = through_cut(text, false);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply, want);
  EXPECT_EQ(reply->data(), bytes);
}

TEST(CutString, AgreesWithTheWholeReadOnMutatedTexts) {
  // Strings of escapes, good and bad, and texts cut short or changed a byte: where the whole read
  // fails the cut gives nothing, and where it gives something it is the whole read's reply.
  const std::vector<std::string> pieces = {"a",       "\\n",      "\\\"",    "\\\\",  "\\/", "\\u0041", "\\u00e9",
                                           "\\ud83d", "\\ude00",  "\\u0000", "\\x",   "\\",  "\x01",    "\xc3\xa9",
                                           "\xc3",    "\xe2\x80", "\x7f",    "\\u12", "\"",  "\\u0001", " "};
  std::mt19937 random(62);
  int agreed = 0;
  for (int n = 0; n < 4000; ++n) {
    std::string code(40, 'c');
    const int count = static_cast<int>(random() % 12);
    for (int k = 0; k < count; ++k) code += pieces[random() % pieces.size()];
    std::string text = coding(code, random() % 3 == 0 ? R"(,"explanation":["e\n"])" : "");
    if (random() % 4 == 0) text[random() % text.size()] = static_cast<char>("\"\\{}:,\x01 "[random() % 8]);
    if (random() % 8 == 0) text.resize(random() % text.size());
    SCOPED_TRACE(text);
    const auto want = whole(text, false);
    std::string mine = text;
    const auto got = through_cut(mine, false);
    if (!want) {
      EXPECT_EQ(got, std::nullopt);
    } else if (got) {
      EXPECT_EQ(got, want);
      ++agreed;
    }
  }
  EXPECT_GT(agreed, 500);  // the texts put back are many, not only the declined ones
}

}  // namespace
}  // namespace tindrel::core
