// The streamed call of both providers: chunk events in delta order, the returned text, the
// request it sends and its failure texts.
#include "generation/solution_stream.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/utf8_prefix.hpp"
#include "generation/solution_schemas.hpp"
#include "generation_support.hpp"

namespace tindrel::generation::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class SolutionStream : public GenerationTest {
 protected:
  SolutionPrompt prompt() { return {"system text", "user text", coding_solution_schema().value(), "coding_solution"}; }
};

TEST_F(SolutionStream, OpenAiDeltasBecomeChunkEventsAndTheWholeText) {
  const auto deltas = pieces_of(kCodingAnswer, 7);
  std::vector<std::string> with_empty = {""};
  with_empty.insert(with_empty.end(), deltas.begin(), deltas.end());
  fake.script("/v1/chat/completions", Reply::sse(openai_stream(with_empty), 13));

  auto text = stream_solution(app, "generate", models::Provider::OpenAI, "gpt-4.1-nano", "sk-test", prompt());
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, kCodingAnswer);
  EXPECT_EQ(chunks("generate:chunk"), with_empty);  // the empty first delta is sent too

  auto body = request_body("/v1/chat/completions");
  EXPECT_EQ(body["model"], "gpt-4.1-nano");
  EXPECT_EQ(body["stream"], true);
  EXPECT_FLOAT_EQ(body["temperature"].get<float>(), 0.7f);
  EXPECT_EQ(body["max_tokens"], 16000);  // the catalogue's own limit
  EXPECT_EQ(body["response_format"]["json_schema"]["name"], "coding_solution");
  EXPECT_EQ(body["response_format"]["json_schema"]["strict"], true);
  EXPECT_EQ(body["messages"][0]["role"], "system");
  EXPECT_EQ(body["messages"][0]["content"], "system text");
  EXPECT_EQ(body["messages"][1]["content"], "user text");
  EXPECT_EQ(fake.requests_to("/v1/chat/completions").at(0).header("authorization"), "Bearer sk-test");
}

TEST_F(SolutionStream, OpenAiReadsOnlyTheFirstChoiceAndSkipsChunksWithoutContent) {
  std::string stream =
      fake_provider::sse_data(R"({"id":"c","object":"o","created":1,"model":"m","choices":[]})") +
      fake_provider::sse_data(
          R"({"id":"c","object":"o","created":1,"model":"m","choices":[{"index":0,"delta":{"role":"assistant"}}]})") +
      fake_provider::sse_data(R"({"id":"c","object":"o","created":1,"model":"m","choices":[)"
                              R"({"index":0,"delta":{"content":"A"}},{"index":1,"delta":{"content":"B"}}]})") +
      fake_provider::sse_data("[DONE]");
  fake.script("/v1/chat/completions", Reply::sse(stream));
  auto text = stream_solution(app, "debug", models::Provider::OpenAI, "gpt-5.4", "sk-test", prompt());
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "A");
  EXPECT_THAT(chunks("debug:chunk"), ElementsAre("A"));
}

TEST_F(SolutionStream, OpenAiReasoningModelsSendTheCompletionLimitWithoutTemperature) {
  fake.script("/v1/chat/completions", Reply::sse(openai_stream({"{}"})));
  ASSERT_TRUE(stream_solution(app, "generate", models::Provider::OpenAI, "o3-mini", "sk-test", prompt()));
  auto body = request_body("/v1/chat/completions");
  EXPECT_FALSE(body.contains("temperature"));
  EXPECT_FALSE(body.contains("max_tokens"));
  EXPECT_EQ(body["max_completion_tokens"], 32123);  // not in the catalogue
}

TEST_F(SolutionStream, OpenAiRepeatsTwiceOnServerErrors) {
  fake.script("/v1/chat/completions",
              {Reply::text(503, "busy"), Reply::text(503, "busy"), Reply::sse(openai_stream({"{}"}))});
  auto text = stream_solution(app, "generate", models::Provider::OpenAI, "gpt-5.4", "sk-test", prompt());
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(fake.request_count("/v1/chat/completions"), 3u);

  fake.script("/v1/chat/completions", Reply::text(503, "still busy"));
  auto failed = stream_solution(app, "generate", models::Provider::OpenAI, "gpt-5.4", "sk-test", prompt());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "OpenAI API error: API error: 503 - still busy");
  EXPECT_EQ(fake.request_count("/v1/chat/completions"), 6u);
}

TEST_F(SolutionStream, OpenAiFailuresWhileStreaming) {
  auto cut = Reply::sse(openai_stream({"{\"code\":", "\"x"}).substr(0, 200));
  cut.disconnect = true;
  fake.script("/v1/chat/completions", cut);
  auto dropped = stream_solution(app, "generate", models::Provider::OpenAI, "gpt-5.4", "sk-test", prompt());
  ASSERT_FALSE(dropped);
  EXPECT_THAT(dropped.error(), StartsWith("Streaming error: HTTP request failed: "));
  EXPECT_THAT(chunks("generate:chunk"), ElementsAre("{\"code\":"));  // what arrived stays emitted

  fake.script("/v1/chat/completions", Reply::sse(fake_provider::sse_data("{not json")));
  auto garbled = stream_solution(app, "generate", models::Provider::OpenAI, "gpt-5.4", "sk-test", prompt());
  ASSERT_FALSE(garbled);
  EXPECT_THAT(garbled.error(), StartsWith("Streaming error: JSON serialization error: "));
}

TEST_F(SolutionStream, OpenAiKeyThatCannotBeAHeader) {
  auto text = stream_solution(app, "generate", models::Provider::OpenAI, "gpt-5.4", "sk-\nbad", prompt());
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "API error: 0 - Invalid API key format");
  EXPECT_EQ(fake.request_count("/v1/chat/completions"), 0u);
}

TEST_F(SolutionStream, ClaudeCutsTheObjectOutOfProseButStreamsEverything) {
  const std::vector<std::string> deltas = {"Here is the answer:\n```json\n", kCodingAnswer, "\n```\nDone."};
  fake.script("/v1/messages", Reply::sse(claude_stream_without_stop(deltas), 17));
  auto text = stream_solution(app, "enhance", models::Provider::Claude, "claude-sonnet-4-5", "sk-ant-test", prompt());
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, kCodingAnswer);
  EXPECT_EQ(chunks("enhance:chunk"), deltas);

  auto body = request_body("/v1/messages");
  EXPECT_EQ(body["model"], "claude-sonnet-4-5");
  EXPECT_EQ(body["max_tokens"], 32123);
  EXPECT_FLOAT_EQ(body["temperature"].get<float>(), 0.7f);
  EXPECT_EQ(body["system"], "system text");
  EXPECT_EQ(body["stream"], true);
  EXPECT_EQ(body["messages"][0]["content"][0]["text"], "user text");
  EXPECT_EQ(body["output_config"]["format"]["type"], "json_schema");
  EXPECT_EQ(body["output_config"]["format"]["schema"], nlohmann::json(coding_solution_schema().value()));
  auto rec = fake.requests_to("/v1/messages").at(0);
  EXPECT_EQ(rec.header("x-api-key"), "sk-ant-test");
  EXPECT_EQ(rec.header("anthropic-version"), "2023-06-01");
}

TEST_F(SolutionStream, ClaudeFailureTexts) {
  struct Case {
    const char* name;
    Reply reply;
    const char* error_start;
    std::size_t chunks;
  };
  std::vector<std::string> ten(10, "x");
  auto dropped = Reply::sse(claude_stream_without_stop({"{\"a\":"}));
  dropped.disconnect = true;
  const Case cases[] = {
      {"error event after ten deltas",
       Reply::sse(claude_stream_without_stop(ten) +
                  fake_provider::sse_event(
                      "error", R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})")),
       "Claude streaming error: Overloaded", 10},
      {"refused", Reply::json(401, R"({"error":"bad key"})"),
       "Claude API error (401 Unauthorized): {\"error\":\"bad key\"}", 0},
      {"no object in the answer", Reply::sse(claude_stream({"I cannot help"})),
       "Could not extract valid JSON from response. Content preview: I cannot help", 1},
      {"connection dropped", dropped, "Streaming error: ", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(app.mutex);
      app.events.clear();
    }
    fake.script("/v1/messages", c.reply);
    auto text = stream_solution(app, "generate", models::Provider::Claude, "claude-sonnet-4-5", "sk-ant-test",
                                prompt());
    ASSERT_FALSE(text);
    EXPECT_THAT(text.error(), StartsWith(c.error_start));
    EXPECT_EQ(chunks("generate:chunk").size(), c.chunks);
  }
}

// A streamed answer may grow to the bound and no further (a small bound here: the fault is the
// same at any size, and a busy machine streams this much quickly).
TEST_F(SolutionStream, AnswersBeyondTheBoundFail) {
  constexpr std::size_t bound = std::size_t{1} << 20;
  const std::vector<std::string> exactly(16, std::string(bound / 16, 'y'));
  const std::vector<std::string> beyond = [&] {
    auto more = exactly;
    more.push_back("z");
    return more;
  }();
  struct Case {
    const char* provider;
    const char* model;
    const char* path;
    bool claude;
  };
  for (auto c : {Case{"openai", "gpt-4.1-nano", "/v1/chat/completions", false},
                 Case{"claude", "claude-sonnet-4-5", "/v1/messages", true}}) {
    SCOPED_TRACE(c.provider);
    for (const auto* deltas : {&exactly, &beyond}) {
      {
        std::lock_guard lock(app.mutex);
        app.events.clear();
      }
      fake.script(c.path, Reply::sse(c.claude ? claude_stream(*deltas) : openai_stream(*deltas), bound / 16));
      const auto provider = c.claude ? models::Provider::Claude : models::Provider::OpenAI;
      auto text = stream_solution(app, "generate", provider, c.model, c.claude ? "sk-ant-test" : "sk-test", prompt(),
                                  bound);
      if (deltas == &exactly) {
        // Not an answer object, but the whole text arrived.
        EXPECT_THAT(text.has_value() ? *text : text.error(), ::testing::Not(HasSubstr("exceeds")));
      } else {
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error(), "Streaming error: the answer exceeds 1 MiB");
      }
      EXPECT_EQ(chunks("generate:chunk").size(), 16u);
    }
  }
}

TEST_F(SolutionStream, ClaudeKeyThatCannotBeAHeader) {
  auto text = stream_solution(app, "generate", models::Provider::Claude, "claude-sonnet-4-5", "sk-ant\x01", prompt());
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "Invalid Claude API key format");
}

TEST(Utf8Prefix, CutsOnCharacterBoundaries) {
  const std::string two_byte = std::string(499, 'a') + "\xC3\xA9" + std::string(99, 'b');  // é at bytes 499..500
  EXPECT_EQ(core::utf8_prefix_bytes(two_byte, 500), std::string(499, 'a'));
  EXPECT_EQ(core::utf8_prefix_bytes("short", 500), "short");
  EXPECT_EQ(core::utf8_prefix_bytes(std::string(600, 'x'), 500).size(), 500u);

  std::string chars;
  for (int i = 0; i < 1200; ++i) chars += "\xE2\x82\xAC";  // 1200 three-byte characters
  EXPECT_EQ(core::utf8_prefix_chars(chars, 1000).size(), 3000u);
  EXPECT_EQ(core::utf8_prefix_chars("abc", 1000), "abc");
}

}  // namespace
}  // namespace tindrel::generation::test
