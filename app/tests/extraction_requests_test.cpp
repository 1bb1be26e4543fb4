#include "extraction/request.hpp"

#include <gtest/gtest.h>

#include "extraction/schemas.hpp"
#include "support/extraction_fakes.hpp"

namespace tindrel::extraction {
namespace {

using credentials::Provider;
using fake_provider::Reply;
using nlohmann::ordered_json;
using testing::claude_answer;
using testing::kClaudePath;
using testing::kOpenAiPath;
using testing::kPngDataUrl;
using testing::openai_answer;
using testing::openai_content;

constexpr const char* kClaudeKey = "sk-ant-test-key";
constexpr const char* kOpenAiKey = "sk-test-0123456789abcdef";

const ExtractionSource kImage{ExtractionInput::Screenshot, kPngDataUrl};
const ExtractionSource kText{ExtractionInput::Text, "Given an array, find two numbers."};

std::string json_text(std::string_view s) { return ordered_json(std::string(s)).dump(); }

ExtractionPrompts prompts(Provider p, ExtractionKind kind, std::string_view mode, const ExtractionSource& source) {
  const std::string_view schema_text = kind_spec(kind).schema_text;
  std::optional<std::string_view> text;
  if (source.input == ExtractionInput::Text) text = source.content;
  return assemble_extraction_prompts(p, kind, mode, "English", schema_text, text).value();
}

// An empty prefix expects success; otherwise the message's start and end.
template <class Record>
void expect_outcome(const std::expected<Record, std::string>& r, const char* name, const std::string& prefix,
                    const std::string& suffix) {
  if (prefix.empty()) {
    EXPECT_TRUE(r) << name << ": " << r.error();
    return;
  }
  ASSERT_FALSE(r) << name;
  EXPECT_TRUE(r.error().starts_with(prefix)) << name << ": " << r.error();
  EXPECT_TRUE(r.error().ends_with(suffix)) << name << ": " << r.error();
}

class ExtractionRequest : public ::testing::Test {
 protected:
  testing::FakeProviders providers;
  fake_provider::FakeProvider& fake = providers.fake;
};

// The exact bytes of one request of each kind, as each provider receives them.
TEST_F(ExtractionRequest, ClaudeProblemScreenshotBytes) {
  fake.script(kClaudePath, Reply::json(200, claude_answer({testing::kProblemAnswer})));
  auto r = request_extraction<ProblemExtraction>(kClaudeKey, kImage, "claude-haiku-4-5", "English", "coding");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->title, "Two Sum");

  const auto p = prompts(Provider::Claude, ExtractionKind::Problem, "coding", kImage);
  ASSERT_TRUE(p.user.starts_with("Extract the coding problem from this screenshot."));
  const std::string expected =
      R"({"model":"claude-haiku-4-5","max_tokens":16000,"temperature":0.0,"system":)" + json_text(p.system) +
      R"(,"messages":[{"role":"user","content":[{"type":"text","text":)" + json_text(p.user) +
      R"(},{"type":"image","source":{"type":"base64","media_type":"image/png","data":"iVBORw0KGgo="}}]}],)"
      R"("output_config":{"format":{"type":"json_schema","schema":)" +
      problem_extraction_schema().dump() + "}}}";
  const auto sent = fake.requests_to(kClaudePath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, expected);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].header("x-api-key"), kClaudeKey);
  EXPECT_EQ(sent[0].header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(sent[0].header("content-type"), "application/json");
}

// gpt-5 ids take max_completion_tokens and no temperature.
TEST_F(ExtractionRequest, OpenAiDebugTextBytes) {
  fake.script(kOpenAiPath, Reply::json(200, openai_content(testing::kDebugAnswer)));
  auto r = request_extraction<DebugExtraction>(kOpenAiKey, kText, "gpt-5.4", "English", "");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->user_code, "print(1)");

  const auto p = prompts(Provider::OpenAI, ExtractionKind::DebugContext, "", kText);
  ASSERT_NE(p.system.find(DEBUG_EXTRACTION_SCHEMA_TEXT), std::string::npos);
  ASSERT_NE(p.user.find(kText.content), std::string::npos);
  const std::string expected = R"({"model":"gpt-5.4","messages":[{"role":"system","content":)" + json_text(p.system) +
                               R"(},{"role":"user","content":)" + json_text(p.user) +
                               R"(}],"stream":false,"max_completion_tokens":32123,)"
                               R"("response_format":{"type":"json_schema","json_schema":{"name":"debug_extraction",)"
                               R"("schema":)" +
                               debug_extraction_schema().dump() + R"(,"strict":true}}})";
  const auto sent = fake.requests_to(kOpenAiPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, expected);
  EXPECT_EQ(sent[0].header("authorization"), std::string("Bearer ") + kOpenAiKey);
}

// Other ids keep temperature 0 and max_tokens; the image travels as a high-detail data URL.
TEST_F(ExtractionRequest, OpenAiDesignEnhanceScreenshotBytes) {
  fake.script(kOpenAiPath, Reply::json(200, openai_content(testing::kEnhanceAnswer)));
  const ExtractionSource jpeg{ExtractionInput::Screenshot, "data:image/jpeg;base64,iVBORw0KGgo="};
  auto r = request_extraction<DesignEnhanceExtraction>(kOpenAiKey, jpeg, "gpt-4.1-nano", "English", "");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->diagram_format, "ASCII");

  const auto p = prompts(Provider::OpenAI, ExtractionKind::DesignEnhancement, "", jpeg);
  const std::string expected =
      R"({"model":"gpt-4.1-nano","messages":[{"role":"system","content":)" + json_text(p.system) +
      R"(},{"role":"user","content":[{"type":"text","text":)" + json_text(p.user) +
      R"(},{"type":"image_url","image_url":{"url":"data:image/jpeg;base64,iVBORw0KGgo=","detail":"high"}}]}],)"
      R"("stream":false,"temperature":0.0,"max_tokens":16000,)"
      R"("response_format":{"type":"json_schema","json_schema":{"name":"design_enhance_extraction","schema":)" +
      design_enhance_extraction_schema().dump() + R"(,"strict":true}}})";
  const auto sent = fake.requests_to(kOpenAiPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, expected);
}

// Every kind, input and provider reaches its provider and reads its record.
TEST_F(ExtractionRequest, EveryKindInputAndProvider) {
  struct Case {
    ExtractionKind kind;
    const std::string* answer;
  };
  const Case kinds[] = {{ExtractionKind::Problem, &testing::kProblemAnswer},
                        {ExtractionKind::DebugContext, &testing::kDebugAnswer},
                        {ExtractionKind::DesignEnhancement, &testing::kEnhanceAnswer}};
  for (const auto& c : kinds) {
    for (const auto& source : {kImage, kText}) {
      for (const bool claude : {true, false}) {
        fake.script(kClaudePath, Reply::json(200, claude_answer({*c.answer})));
        fake.script(kOpenAiPath, Reply::json(200, openai_content(*c.answer)));
        const std::size_t before = fake.request_count(claude ? kClaudePath : kOpenAiPath);
        const char* key = claude ? kClaudeKey : kOpenAiKey;
        const char* model = claude ? "claude-sonnet-4-5" : "gpt-5.2";
        const std::string label = std::string(kind_spec(c.kind).schema_name) +
                                  (source.input == ExtractionInput::Text ? " text " : " image ") + model;
        bool ok = false;
        switch (c.kind) {
          case ExtractionKind::Problem:
            ok = request_extraction<ProblemExtraction>(key, source, model, "English", "system-design").has_value();
            break;
          case ExtractionKind::DebugContext:
            ok = request_extraction<DebugExtraction>(key, source, model, "English", "").has_value();
            break;
          case ExtractionKind::DesignEnhancement:
            ok = request_extraction<DesignEnhanceExtraction>(key, source, model, "English", "").has_value();
            break;
        }
        EXPECT_TRUE(ok) << label;
        const auto sent = fake.requests_to(claude ? kClaudePath : kOpenAiPath);
        ASSERT_EQ(sent.size(), before + 1) << label;
        const auto body = ordered_json::parse(sent.back().body);
        const auto& user = claude ? body["messages"][0] : body["messages"][1];
        const bool has_image = user["content"].is_array() && user["content"].size() == 2;
        EXPECT_EQ(has_image, source.input == ExtractionInput::Screenshot) << label;
        const auto p = prompts(claude ? Provider::Claude : Provider::OpenAI, c.kind, "system-design", source);
        EXPECT_EQ(claude ? body["system"] : body["messages"][0]["content"], p.system) << label;
      }
    }
  }
}

TEST_F(ExtractionRequest, UnlistedModelIsSentWithTheDefaultLimit) {
  fake.script(kClaudePath, Reply::json(200, claude_answer({testing::kProblemAnswer})));
  ASSERT_TRUE(request_extraction<ProblemExtraction>(kClaudeKey, kText, "claude-unlisted", "English", "coding"));
  const auto body = ordered_json::parse(fake.requests_to(kClaudePath).at(0).body);
  EXPECT_EQ(body["max_tokens"], 32123);
  EXPECT_EQ(body["model"], "claude-unlisted");
  EXPECT_FALSE(body.contains("stream"));
}

// Failures found before anything is sent, in the order the steps run.
TEST_F(ExtractionRequest, KeyAndScreenshotChecksComeFirst) {
  const std::string claude_prefix = "Invalid Claude API key format. Claude API keys should start with 'sk-ant-'";
  const std::string openai_prefix = "Invalid API key format. OpenAI API keys should start with 'sk-'";
  struct Case {
    const char* key;
    const char* model;
    ExtractionSource source;
    std::string message;
  };
  const ExtractionSource bad_url{ExtractionInput::Screenshot, "data:image/png;base64,a,b"};
  const Case cases[] = {
      {"sk-ant", "claude-haiku-4-5", bad_url, claude_prefix},
      {" sk-ant-key", "claude-haiku-4-5", kText, claude_prefix},
      {"sk-ant-", "claude-haiku-4-5", bad_url, "Invalid data URL format"},
      {"sk-ant-key\n", "claude-haiku-4-5", kText, "Invalid Claude API key format"},
      {"sk", "gpt-5.2", kText, openai_prefix},
      {"sk-0123456789abcdef", "gpt-5.2", kText, "API key is too short to be valid"},
      {"sk-0123456789abcdefg", "gpt-5.2", bad_url, "Invalid data URL format"},
      {"sk-0123456789abcdefg\n", "gpt-5.2", kText, "API error: 0 - Invalid API key format"},
      {"sk-0123456789abcdefg",
       "gpt-5.2",
       {ExtractionInput::Screenshot, "iVBORw0KGgo"},
       "Failed to decode base64: Invalid padding"},
  };
  for (const auto& c : cases) {
    auto r = request_extraction<ProblemExtraction>(c.key, c.source, c.model, "English", "coding");
    ASSERT_FALSE(r) << c.key;
    EXPECT_EQ(r.error(), c.message) << c.key;
  }
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(ExtractionRequest, ClaudeAnswerChecks) {
  const std::string fenced = "```json\n" + testing::kProblemAnswer + "\n```";
  struct Case {
    const char* name;
    Reply reply;
    std::string error_prefix;  // empty: success
    std::string error_suffix;
  };
  const Case cases[] = {
      {"no blocks", Reply::json(200, claude_answer({})), "Claude API returned no text content", ""},
      {"empty text", Reply::json(200, claude_answer({""})), "Failed to parse extraction result: ", ". Content: "},
      {"fenced", Reply::json(200, claude_answer({fenced})),
       "Failed to parse extraction result: ", ". Content: " + fenced},
      {"trailing prose", Reply::json(200, claude_answer({testing::kProblemAnswer + " Done."})),
       "Failed to parse extraction result: ", ". Content: " + testing::kProblemAnswer + " Done."},
      {"first of two blocks", Reply::json(200, claude_answer({testing::kProblemAnswer, "not json"})), "", ""},
      {"status", Reply::text(400, "bad model"), "Claude API error (400 Bad Request): bad model", ""},
  };
  for (const auto& c : cases) {
    fake.script(kClaudePath, c.reply);
    auto r = request_extraction<ProblemExtraction>(kClaudeKey, kText, "claude-haiku-4-5", "English", "coding");
    expect_outcome(r, c.name, c.error_prefix, c.error_suffix);
  }
}

TEST_F(ExtractionRequest, OpenAiAnswerChecks) {
  const std::string truncated =
      "Response was truncated due to token limit. The problem may be too complex. Try capturing a smaller portion "
      "of the screen or simplifying the problem. (finish_reason: length)";
  struct Case {
    const char* name;
    std::string body;
    std::string error_prefix;  // empty: success
    std::string error_suffix;
  };
  const Case cases[] = {
      {"no choices", openai_answer(nullptr), "OpenAI API returned no choices", ""},
      {"refusal wins over content",
       openai_answer({{"content", testing::kDebugAnswer}, {"refusal", "I can't help with that"}}),
       "OpenAI refused the request: I can't help with that", ""},
      {"empty refusal", openai_answer({{"content", testing::kDebugAnswer}, {"refusal", ""}}),
       "OpenAI refused the request: ", ""},
      {"null refusal", openai_answer({{"content", testing::kDebugAnswer}, {"refusal", nullptr}}), "", ""},
      {"blank content", openai_content("   "), "Failed to parse debug extraction result: ", ". Content:    "},
      {"fenced content", openai_content("```\n" + testing::kDebugAnswer + "\n```"),
       "Failed to parse debug extraction result: ", "\n```"},
      {"truncated", openai_answer({{"content", ""}}, "length"), truncated, ""},
      {"empty, other case", openai_answer({{"content", ""}}, "Length"),
       "OpenAI returned empty content (finish_reason: Length)", ""},
      {"absent content", openai_answer(ordered_json::object(), ""), "OpenAI returned empty content (finish_reason: )",
       ""},
      // The wire reader takes a null content as empty.
      {"null content", openai_answer({{"content", nullptr}}), "OpenAI returned empty content (finish_reason: stop)",
       ""},
  };
  for (const auto& c : cases) {
    fake.script(kOpenAiPath, Reply::json(200, c.body));
    auto r = request_extraction<DebugExtraction>(kOpenAiKey, kText, "gpt-5.4", "English", "");
    expect_outcome(r, c.name, c.error_prefix, c.error_suffix);
  }
}

// At most two retries, only for 429 and 5xx.
TEST_F(ExtractionRequest, OpenAiRetries) {
  struct Case {
    const char* name;
    std::vector<Reply> replies;
    std::size_t attempts;
    std::string error;  // empty: success
  };
  const Case cases[] = {
      {"400 at once", {Reply::text(400, "bad")}, 1, "OpenAI API error: API error: 400 - bad"},
      {"503 three times",
       {Reply::text(503, "one"), Reply::text(503, "two"), Reply::text(503, "three")},
       3,
       "OpenAI API error: API error: 503 - three"},
      {"429 then success",
       {Reply::text(429, "slow down"), Reply::json(200, openai_content(testing::kDebugAnswer))},
       2,
       ""},
  };
  for (const auto& c : cases) {
    const std::size_t before = fake.request_count(kOpenAiPath);
    fake.script(kOpenAiPath, c.replies);
    auto r = request_extraction<DebugExtraction>(kOpenAiKey, kText, "gpt-5.4", "English", "");
    EXPECT_EQ(fake.request_count(kOpenAiPath) - before, c.attempts) << c.name;
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.name << ": " << r.error();
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error(), c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace tindrel::extraction
