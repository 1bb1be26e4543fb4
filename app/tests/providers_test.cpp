#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "core/runtime.hpp"
#include "fake_provider.hpp"
#include "providers/anthropic/client.hpp"
#include "providers/fallback.hpp"
#include "providers/public_bases.hpp"
#include "providers/warmup.hpp"
#include "tdrl_openai_client/client.hpp"

namespace tindrel::providers {
namespace {

using fake_provider::FakeProvider;
using fake_provider::Reply;

TEST(FallbackTest, TableOfTexts) {
  struct Case {
    const char* text;
    bool eligible;
  };
  const Case cases[] = {
      {"Request failed: error sending request for url (x): operation timed out", true},
      {"OpenAI API error: HTTP request failed: error sending request for url (x): tcp connect error: Connection refused (os error 111)",
       true},
      {"Request failed: error sending request for url (x): dns error: Could not resolve host: api.example", true},
      {"Request failed: error sending request for url (x): tls handshake failed: certificate verify failed", true},
      {"Claude API error (529 <unknown status code>): {\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\"}}",
       true},
      {"Claude API error (500 Internal Server Error): oops", true},
      {"Claude API error (429 Too Many Requests): {}", true},
      {"OpenAI API error: API error: 503 - upstream service unavailable", true},
      // A bare status number names no phrase: "status 503" and "http 503" need their word.
      {"OpenAI API error: API error: 503 - {}", false},
      {"OpenAI API error: API error: 429 - {}", false},
      {"Claude API error (501 Not Implemented): {}", false},
      {"OpenAI API error: API error: 505 - {}", false},
      {"OpenAI API error: API error: 502 - {}", false},
      {"OpenAI API error: API error: 504 - {}", false},
      {"OpenAI API error: API error: 401 - invalid key", false},
      {"OpenAI API error: API error: 0 - Invalid API key format", false},
      {"OpenAI API error: API error: 4290 - x", false},
      {"Claude API error (404 Not Found): model 500x", false},
      {"", false},
      {"You are RATE LIMITED", true},
      {"Streaming error: Stream error: error reading response body: connection closed before message completed", true},
      {"Streaming error: something", true},
      {"Streaming error: JSON parse failure", false},
      {"Streaming error: JSON parse failure, connection closed", true},
      {"Failed to parse response: x. Content: y", false},
      {"BRO\xE2\x84\xAA"
       "EN PIPE",
       true},                     // KELVIN SIGN lower-cases to "k"
      {"T\xC4\xB0MEOUT", false},  // İ lower-cases to "i" + a combining dot
  };
  for (const auto& c : cases) EXPECT_EQ(is_fallback_eligible_error(c.text), c.eligible) << c.text;
}

// The texts the model commands end with, as each provider's path words them, one or more per
// kind of failure. A status counts only through its reason phrase or a body that names it.
TEST(FallbackTest, RealTextsOfBothProviders) {
  struct Case {
    const char* kind;
    const char* text;
    bool eligible;
  };
  const Case cases[] = {
      {"4xx",
       "Claude API error (400 Bad Request): {\"type\":\"error\",\"error\":{\"type\":\"invalid_request_error\",\"message\":\"max_tokens: Field required\"}}",
       false},
      {"4xx",
       "Claude API error (401 Unauthorized): {\"type\":\"error\",\"error\":{\"type\":\"authentication_error\",\"message\":\"invalid x-api-key\"}}",
       false},
      {"4xx", "Claude API error (408 Request Timeout): {}", true},
      {"4xx",
       "OpenAI API error: API error: 400 - {\"error\":{\"message\":\"Invalid schema for response_format\",\"type\":\"invalid_request_error\"}}",
       false},
      {"4xx", "OpenAI API error: API error: 404 - {\"error\":{\"message\":\"The model `gpt-9` does not exist\"}}",
       false},
      {"429",
       "Claude API error (429 Too Many Requests): {\"type\":\"error\",\"error\":{\"type\":\"rate_limit_error\",\"message\":\"Number of request tokens has exceeded your per-minute rate limit\"}}",
       true},
      {"429",
       "OpenAI API error: API error: 429 - {\"error\":{\"message\":\"Rate limit reached for gpt-5.2 on requests per min (RPM)\"}}",
       true},
      {"429",
       "OpenAI API error: API error: 429 - {\"error\":{\"message\":\"You exceeded your current quota\",\"type\":\"insufficient_quota\"}}",
       false},
      {"5xx",
       "Claude API error (500 Internal Server Error): {\"type\":\"error\",\"error\":{\"type\":\"api_error\",\"message\":\"Internal server error\"}}",
       true},
      {"5xx", "Claude API error (502 Bad Gateway): ", true},
      {"5xx", "Claude API error (503 Service Unavailable): {}", true},
      {"5xx", "Claude API error (504 Gateway Timeout): {}", true},
      {"5xx", "OpenAI API error: API error: 503 - {\"error\": {\"message\": \"third\"}}", false},
      {"5xx",
       "OpenAI API error: API error: 500 - {\"error\":{\"message\":\"The server had an error while processing your request.\"}}",
       false},
      {"5xx", "OpenAI API error: API error: 502 - <html><head><title>502 Bad Gateway</title></head></html>", true},
      {"5xx",
       "OpenAI API error: API error: 503 - {\"error\":{\"message\":\"The engine is currently overloaded, please try again later\"}}",
       true},
      {"529",
       "Claude API error (529 <unknown status code>): {\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\",\"message\":\"Overloaded\"}}",
       true},
      {"529", "Claude API error (529 <unknown status code>): {}", false},
      {"529", "OpenAI API error: API error: 529 - {}", false},
      {"network",
       "Request failed: error sending request for url (https://api.anthropic.com/v1/messages): tcp connect error: Connection refused (os error 111)",
       true},
      {"network",
       "Request failed: error sending request for url (https://api.anthropic.com/v1/messages): dns error: Could not resolve host: api.anthropic.com",
       true},
      {"network",
       "Request failed: error sending request for url (https://api.anthropic.com/v1/messages): Connection reset by peer (os error 104)",
       true},
      {"network",
       "Request failed: error sending request for url (https://api.anthropic.com/v1/messages): connection closed before message completed",
       true},
      {"network",
       "OpenAI API error: HTTP request failed: error sending request for url (https://api.openai.com/v1/chat/completions): Network is unreachable (os error 101)",
       true},
      {"network",
       "OpenAI API error: HTTP request failed: error sending request for url (https://api.openai.com/v1/chat/completions): Broken pipe (os error 32)",
       true},
      {"TLS",
       "Request failed: error sending request for url (https://api.anthropic.com/v1/messages): tls handshake failed: SSL certificate problem: self-signed certificate",
       true},
      {"TLS",
       "OpenAI API error: HTTP request failed: error sending request for url (https://api.openai.com/v1/chat/completions): tls handshake failed: OpenSSL SSL_connect: Connection reset by peer in connection to api.openai.com:443",
       true},
      {"time-out",
       "Request failed: error sending request for url (https://api.anthropic.com/v1/messages): operation timed out",
       true},
      {"time-out", "Failed to read response: error reading response body: operation timed out", true},
      {"time-out",
       "OpenAI API error: HTTP request failed: error sending request for url (https://api.openai.com/v1/chat/completions): operation timed out",
       true},
      {"parse", "Failed to parse response: missing field `content` at line 1 column 2. Content: {}", false},
      {"parse", "OpenAI API error: JSON serialization error: missing field `choices` at line 1 column 14", false},
      {"parse", "Failed to parse extraction result: expected value at line 1 column 1. Content: Sure!", false},
      {"parse", "Could not extract valid JSON from response. Content preview: I cannot help", false},
      {"parse", "Failed to parse solution: EOF while parsing a string at line 1 column 9. Content: {\"code\":\"x",
       false},
      {"streaming",
       "Streaming error: Stream error: error reading response body: connection closed before message completed", true},
      {"streaming", "Claude streaming error: Overloaded", true},
      {"streaming", "Claude streaming error: Unknown error", true},
      {"streaming", "Streaming error: HTTP request failed: error reading response body: operation timed out", true},
      {"streaming",
       "Streaming error: HTTP request failed: error reading response body: Connection reset by peer (os error 104)",
       true},
      {"streaming", "Streaming error: JSON serialization error: invalid JSON (expected value) at line 1 column 1",
       true},
      {"streaming", "Streaming error: the answer exceeds 16 MiB", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_fallback_eligible_error(c.text), c.eligible) << c.kind << ": " << c.text;
}

class Warmup : public ::testing::Test {
 protected:
  void SetUp() override {
    providers::point_public_bases_at({fake.base_url() + "/v1", fake.base_url() + "/v1", fake.base_url()});
    fake.script("/v1/messages", Reply::json(405, ""));
    fake.script("/v1/models", Reply::json(200, R"({"data":[]})"));
  }
  void TearDown() override {
    ::unsetenv("ANTHROPIC_API_KEY");
    ::unsetenv("OPENAI_API_KEY");
  }
  // The warm-up runs in the background: wait for its request, or give up after two minutes,
  // a bound that only turns a hang into a failure.
  std::size_t wait_for_requests(std::size_t count) {
    for (int i = 0; i < 12'000 && fake.requests().size() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fake.requests().size();
  }
  FakeProvider fake;
};

TEST_F(Warmup, ClaudeHeadWhenTheOtherProviderHasAKey) {
  ::setenv("ANTHROPIC_API_KEY", "sk-ant-warm", 1);
  spawn_connection_warmup("gpt-4.1-nano", "claude-sonnet-4-5");
  ASSERT_EQ(wait_for_requests(1), 1u);
  auto rec = fake.requests().at(0);
  EXPECT_EQ(rec.method, "HEAD");
  EXPECT_EQ(rec.path, "/v1/messages");
  EXPECT_EQ(rec.header("x-api-key"), "sk-ant-warm");
  EXPECT_EQ(rec.header("anthropic-version"), "2023-06-01");
}

TEST_F(Warmup, OpenAiGetOfTheModelList) {
  ::setenv("OPENAI_API_KEY", "sk-warm", 1);
  spawn_connection_warmup("claude-haiku-4-5", "gpt-5");
  ASSERT_EQ(wait_for_requests(1), 1u);
  auto rec = fake.requests().at(0);
  EXPECT_EQ(rec.method, "GET");
  EXPECT_EQ(rec.path, "/v1/models");
  EXPECT_EQ(rec.header("authorization"), "Bearer sk-warm");
}

TEST_F(Warmup, NothingForTheSameProviderOrWithoutAKey) {
  ::setenv("OPENAI_API_KEY", "sk-warm", 1);
  spawn_connection_warmup("gpt-4.1-nano", "gpt-5");
  spawn_connection_warmup("gpt-4.1-nano", "claude");             // no hyphen: OpenAI
  spawn_connection_warmup("gpt-4.1-nano", "claude-sonnet-4-5");  // no Anthropic key
  core::wait_for_network_tasks();
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(Warmup, TheFollowingRequestReusesTheConnection) {
  connection_warmup(models::Provider::OpenAI, "sk-warm");
  fake.script("/v1/chat/completions", Reply::json(500, "x"));
  auto config = tdrl_openai_client::new_client_config("sk-warm");
  config.max_retries = 0;
  auto client = tdrl_openai_client::client_new(config).value();
  (void)tdrl_openai_client::chat_completion(client, {tdrl_openai_client::user_message("q")},
                                            tdrl_openai_client::default_request());

  connection_warmup(models::Provider::Claude, "sk-ant-warm");
  auto claude = anthropic::ClaudeClient::create(anthropic::ClaudeConfig::create("sk-ant-warm")).value();
  (void)anthropic::claude_send_message(claude, "claude-sonnet-4-5", 1, std::nullopt, std::nullopt, {}, {});

  EXPECT_EQ(fake.requests().size(), 4u);
  EXPECT_EQ(fake.connections_used(), 2u) << "one connection per provider's client";
}

}  // namespace
}  // namespace tindrel::providers
