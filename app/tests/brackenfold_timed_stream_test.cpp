/*
 * Checks how a streamed answer is timed, first with plain lambdas passed to time_stream, then
 * through stream_llm_timed against a local HTTP server with scripted replies. In the second group
 * the model id decides which endpoint receives the request, and the server's request counts show
 * which one did. A script stays in force for its path until another replaces it, and the counts
 * add up within a test.
 */
#include "generation/timed_stream.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "fake_provider.hpp"
#include "providers/public_bases.hpp"
#include "support/provider_streams.hpp"

namespace tindrel::generation {
namespace {

using namespace std::chrono_literals;
using fake_provider::Reply;

// The bounds on the sleeps are lower ones, because sleep_for may take longer than asked but not
// less.
TEST(TimedStream, FirstPieceSetsTimeToFirstToken) {
  auto r = time_stream([](const PieceCallback& piece) -> StreamResult {
    std::this_thread::sleep_for(30ms);
    piece("");  // an empty piece counts like any other
    std::this_thread::sleep_for(30ms);
    piece("later");
    return std::string("answer");
  });
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text, "answer");
  EXPECT_GE(r->ttft, 30ms);
  // The second sleep puts at least 30 ms between the first piece and the end; had the later piece
  // reset the time, the gap would be close to zero. The 29 ms leave one millisecond of slack.
  EXPECT_LT(r->ttft, r->total - 29ms);  // the later piece did not move it
  EXPECT_GE(r->total, 60ms);
}

// A stream without pieces is still a success, with a TTFT of zero. A failure yields only its error
// text, even when a piece had already arrived.
TEST(TimedStream, NoPieceAndFailure) {
  auto none = time_stream([](const PieceCallback&) -> StreamResult { return std::string(); });
  ASSERT_TRUE(none);
  EXPECT_EQ(none->ttft, 0ns);
  EXPECT_EQ(none->text, "");

  auto failed = time_stream([](const PieceCallback& piece) -> StreamResult {
    piece("partial");
    return std::unexpected(std::string("Streaming error: Stream error: reset"));
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Streaming error: Stream error: reset");
}

// GoogleTest builds a new fixture for each test, so scripts and request counts start afresh. SetUp
// redirects the provider addresses before the test body makes its first call.
class TimedStreamProviders : public ::testing::Test {
 protected:
  void SetUp() override {
    providers::point_public_bases_at({fake.base_url() + "/v1", fake.base_url() + "/v1", fake.base_url()});
  }
  std::expected<TimedResponse, std::string> call(const std::string& model) {
    return stream_llm_timed("key", model, "system", "user", "coding_solution",
                            nlohmann::ordered_json{{"type", "object"}});
  }
  fake_provider::FakeProvider fake;
};

// The prefix "claude-" is matched with its hyphen and in lower case, so "claude" and "Claude-3" go
// to the other endpoint. The texts differ as well: the Claude answer is reduced to the JSON inside
// its fence, while the OpenAI answer keeps its outer spaces.
TEST_F(TimedStreamProviders, ModelIdPicksTheProvider) {
  fake.script("/v1/messages", Reply::sse(testing::claude_stream({"Sure: ```json\n{\"a\": ", "1}\n```"})));
  fake.script("/v1/chat/completions", Reply::sse(testing::openai_stream({" {\"a\": 1} "})));
  struct Case {
    std::string model, text;
    // A running total, not a count per case: it goes to 1, then 2, and stays at 2 for the models
    // sent elsewhere.
    std::size_t claude_requests;
  };
  const std::vector<Case> cases{
      {"claude-", "{\"a\": 1}", 1},    {"claude-haiku-4-5", "{\"a\": 1}", 2}, {"claude", " {\"a\": 1} ", 2},
      {"Claude-3", " {\"a\": 1} ", 2}, {"gpt-4.1", " {\"a\": 1} ", 2},
  };
  for (const auto& c : cases) {
    auto r = call(c.model);
    ASSERT_TRUE(r) << c.model << ": " << r.error();
    EXPECT_EQ(r->text, c.text) << c.model;
    EXPECT_EQ(fake.request_count("/v1/messages"), c.claude_requests) << c.model;
    EXPECT_GT(r->ttft, 0ns);
    EXPECT_LE(r->ttft, r->total);
  }
  // The schema name goes with the OpenAI request only.
  const auto body = nlohmann::json::parse(fake.requests_to("/v1/chat/completions").back().body);
  EXPECT_EQ(body["response_format"]["json_schema"]["name"], "coding_solution");
  EXPECT_EQ(body["temperature"], 0.7);
}

// The same empty stream ends differently: OpenAI gives an empty text and no error, Claude fails
// because there is no JSON to extract.
TEST_F(TimedStreamProviders, EmptyStreams) {
  fake.script("/v1/chat/completions", Reply::sse(testing::openai_stream({}, false)));
  auto openai = call("gpt-4.1");
  ASSERT_TRUE(openai) << openai.error();
  EXPECT_EQ(openai->text, "");
  EXPECT_EQ(openai->ttft, 0ns);

  fake.script("/v1/messages", Reply::sse(testing::claude_stream({})));
  auto claude = call("claude-x");
  ASSERT_FALSE(claude);
  EXPECT_TRUE(claude.error().starts_with("Could not extract valid JSON from response")) << claude.error();
}

TEST_F(TimedStreamProviders, OpenAiRetriesServerErrorsWithinTheTimes) {
  fake.script("/v1/chat/completions",
              {Reply::json(500, "{}"), Reply::json(503, "{}"), Reply::sse(testing::openai_stream({"{}"}))});
  auto r = call("gpt-4.1");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(fake.request_count("/v1/chat/completions"), 3u);
  EXPECT_GE(r->ttft, 600ms);  // both waits, 200 ms and 400 ms, fall inside the call
  EXPECT_GE(r->total, r->ttft);
}

TEST_F(TimedStreamProviders, FailureTexts) {
  fake.script("/v1/messages", Reply::json(529, "overloaded"));
  EXPECT_EQ(call("claude-x").error(), "Claude API error (529 <unknown status code>): overloaded");
  fake.script("/v1/chat/completions", Reply::json(500, "down"));
  EXPECT_EQ(call("gpt-4.1").error(), "OpenAI API error: API error: 500 - down");
  // A server error that persists is given up after three requests, the first one included.
  EXPECT_EQ(fake.request_count("/v1/chat/completions"), 3u);
  fake.script("/v1/chat/completions", Reply::sse(fake_provider::sse_data("{not json")));
  EXPECT_TRUE(call("gpt-4.1").error().starts_with("Streaming error: JSON serialization error: "));
  // A line break cannot be part of an HTTP header value, so the key is refused. The second message
  // has 0 where a status code would be.
  EXPECT_EQ(stream_llm_timed("bad\nkey", "claude-x", "s", "u", "n", {}).error(), "Invalid Claude API key format");
  EXPECT_EQ(stream_llm_timed("bad\nkey", "gpt-4.1", "s", "u", "n", {}).error(),
            "API error: 0 - Invalid API key format");
}

}  // namespace
}  // namespace tindrel::generation
