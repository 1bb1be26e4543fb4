#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "providers/anthropic/json_cutout.hpp"

namespace tindrel::providers::anthropic {
namespace {

TEST(JsonCutout, FindsTheJsonInsideAnswers) {
  struct C {
    std::string answer;
    std::string json;
  };
  const std::string obj = R"({"a":1})";
  for (const auto& [answer, json] : std::vector<C>{
           {"  \n" + obj + "\n\t ", obj},
           {"\u00A0\u3000" + obj + "\u3000", obj},
           {"\xEF\xBB\xBF" + obj, obj},
           {obj + " {\"b\":2}", obj},
           {"Here you go:\n```json\n" + obj + "\n```\nHope it helps.", obj},
           {"```json\n[1, 2]\n```", "[1, 2]"},
           {"```json\n\"s\"\n```", "\"s\""},
           {"```\n" + obj + "\n```", obj},
           {"```\n[{\"x\":1},{\"y\":2}]\n```", "{\"x\":1}"},
           {"```JSON\n" + obj + "\n```", obj},
           {"```python\n" + obj + "\n```", obj},
           {"```\r\n" + obj + "\r\n```", obj},
           {"```json\n" + obj, obj},
           {"```json\n{\"code\":\"```x```\"}\n```", "{\"code\":\"```x```\"}"},
           {R"(Text {"s":"}{ \"q\" {"} after)", R"({"s":"}{ \"q\" {"})"},
           {"{\"a\":{\"b\":[1,{\"c\":2}]}} trailing", "{\"a\":{\"b\":[1,{\"c\":2}]}}"},
       }) {
    auto r = extract_json_from_response(answer);
    ASSERT_TRUE(r.has_value()) << answer << "\n" << r.error();
    EXPECT_EQ(*r, json) << answer;
    // Cut out where the answer lies, the same text.
    EXPECT_EQ(extract_json_from_response(std::string(answer)), r) << answer;
  }
}

TEST(JsonCutout, FailsWithAPreviewOfTheAnswer) {
  const std::string prefix = "Could not extract valid JSON from response. Content preview: ";
  struct C {
    std::string answer;
    std::string preview;
  };
  const std::string prose(250, 'p');
  for (const auto& [answer, preview] : std::vector<C>{
           {"", ""},
           {" \n\t", ""},
           {"no json here", "no json here"},
           {"```\n[1, 2]\n```", "```\n[1, 2]\n```"},
           {"Use {placeholder} then {\"a\":1}", "Use {placeholder} then {\"a\":1}"},
           {"{\"a\":{\"b\":1}", "{\"a\":{\"b\":1}"},
           {prose, prose.substr(0, 200)},
           {std::string(199, 'p') + "\u00E9tail", std::string(199, 'p')},
       }) {
    auto r = extract_json_from_response(answer);
    ASSERT_FALSE(r.has_value()) << answer;
    EXPECT_EQ(r.error(), prefix + preview);
    EXPECT_EQ(extract_json_from_response(std::string(answer)), r) << answer;
  }
}

}  // namespace
}  // namespace tindrel::providers::anthropic
