#include "providers/calls.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/http/clients.hpp"
#include "fake_provider.hpp"
#include "providers/commands.hpp"
#include "providers/public_bases.hpp"

namespace tindrel::providers {
namespace {

using fake_provider::FakeProvider;
using fake_provider::Reply;

const std::string kClaudeKey = "sk-ant-" + std::string(33, 'k');  // 40 bytes
const std::string kOpenAIKey = "sk-" + std::string(17, 'k');      // 20 bytes

const core::http::Client& client() { return core::http::APP_HTTP_CLIENT(); }

std::string outcome(const std::expected<void, std::string>& r) { return r ? "ok" : r.error(); }

std::string closed_port_base() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);  // nothing listens there now
  return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/v1";
}

class KeyValidation : public ::testing::Test {
 protected:
  void SetUp() override {
    provider.script("/v1/messages", Reply::json(200, "{}"));
    provider.script("/v1/models", Reply::json(200, R"({"data":[]})"));
  }
  std::string base() const { return provider.base_url() + "/v1"; }
  std::string claude(const std::string& key = kClaudeKey) {
    return outcome(check_key(Provider::Claude, key, client(), base()));
  }
  std::string openai(const std::string& key = kOpenAIKey) {
    return outcome(check_key(Provider::OpenAI, key, client(), base()));
  }

  FakeProvider provider;
};

TEST_F(KeyValidation, LocalChecksComeFirstAndSendNothing) {
  const std::string claude_format = "Invalid Claude API key format. Claude API keys should start with 'sk-ant-'";
  const std::string openai_format = "Invalid API key format. OpenAI API keys should start with 'sk-'";
  struct Case {
    bool is_claude;
    std::string key;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {true, "short", claude_format},
      {true, " " + kClaudeKey, claude_format},
      {true, "sk-" + std::string(40, 'x'), claude_format},
      {true, kClaudeKey.substr(0, 39), "API key is too short to be valid"},
      {true, "sk-ant-" + std::string(20, 'x') + "\r\nX-Injected: 1\r\n" + std::string(10, 'x'), claude_format},
      {false, "pk-" + std::string(30, 'x'), openai_format},
      {false, "x", openai_format},
      {false, kOpenAIKey.substr(0, 19), "API key is too short to be valid"},
      {false, "sk-" + std::string(20, 'x') + "\nX-Injected: 1", openai_format},
  };
  for (const auto& c : cases) EXPECT_EQ(c.is_claude ? claude(c.key) : openai(c.key), c.expected) << c.key;
  EXPECT_TRUE(provider.requests().empty());
  EXPECT_EQ(claude_format.size(), 74u);
  EXPECT_EQ(openai_format.size(), 63u);
}

TEST_F(KeyValidation, ProbesAreTheCheapestRequests) {
  ASSERT_EQ(claude(), "ok");
  ASSERT_EQ(openai(), "ok");
  auto sent = provider.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].path, "/v1/messages");
  EXPECT_EQ(sent[0].body,
            R"({"model":"claude-3-haiku-20240307","max_tokens":1,"messages":[{"role":"user","content":"Hi"}]})");
  EXPECT_EQ(sent[0].header("x-api-key"), kClaudeKey);
  EXPECT_EQ(sent[0].header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(sent[0].header("content-type"), "application/json");
  EXPECT_EQ(sent[1].method, "GET");
  EXPECT_EQ(sent[1].path, "/v1/models");
  EXPECT_EQ(sent[1].header("authorization"), "Bearer " + kOpenAIKey);
}

TEST_F(KeyValidation, StatusCodesBecomeMessages) {
  struct Case {
    int status;
    std::string body;
    std::string claude;
    std::string openai;
  };
  const std::vector<Case> cases = {
      {200, "{}", "ok", "ok"},
      {400, R"({"error":{"type":"invalid_request_error","message":"credit balance too low"}})", "ok",
       "Unexpected response from OpenAI API (status 400)"},
      {400, R"({"error":{"type":"authentication_error","code":"invalid_api_key"}})",
       "Invalid API key. Please check your Claude API key.", "Unexpected response from OpenAI API (status 400)"},
      {401, "{}", "Invalid or revoked API key. Please check your Claude API key.",
       "Invalid or revoked API key. Please check your OpenAI API key."},
      {403, "{}", "Access forbidden. Your API key may not have the required permissions.",
       "Access forbidden. Your API key may not have the required permissions."},
      {429, "{}", "Rate limited. Please wait a moment and try again.",
       "Rate limited. Please wait a moment and try again."},
      {500, "{}", "Anthropic API is currently unavailable. Please try again later.",
       "OpenAI API is currently unavailable. Please try again later."},
      {529, "{}", "Anthropic API is currently unavailable. Please try again later.",
       "OpenAI API is currently unavailable. Please try again later."},
      {201, "{}", "Unexpected response from Anthropic API (status 201)",
       "Unexpected response from OpenAI API (status 201)"},
      {204, "", "Unexpected response from Anthropic API (status 204)",
       "Unexpected response from OpenAI API (status 204)"},
      {404, "{}", "Unexpected response from Anthropic API (status 404)",
       "Unexpected response from OpenAI API (status 404)"},
  };
  for (const auto& c : cases) {
    provider.script("/v1/messages", Reply::json(c.status, c.body));
    provider.script("/v1/models", Reply::json(c.status, c.body));
    EXPECT_EQ(claude(), c.claude) << c.status;
    EXPECT_EQ(openai(), c.openai) << c.status;
  }
  // An Anthropic key passes OpenAI's local checks and is judged by OpenAI.
  provider.script("/v1/models", Reply::json(401, "{}"));
  EXPECT_EQ(openai(kClaudeKey), "Invalid or revoked API key. Please check your OpenAI API key.");
  EXPECT_EQ(provider.requests().size(), 2 * cases.size() + 1);  // one probe each, no retry
}

TEST_F(KeyValidation, ClaudeBadRequestWithoutItsBodyIsNoSuccess) {
  Reply cut = Reply::json(400, "");
  cut.headers.emplace_back("content-length", "500");
  cut.body = {{R"({"error":{"type":"inv)"}};
  cut.disconnect = true;
  provider.script("/v1/messages", cut);
  auto text = claude();
  EXPECT_TRUE(text.starts_with("Network error: ")) << text;
}

TEST_F(KeyValidation, NetworkFailuresBecomeMessages) {
  const auto stall = std::chrono::milliseconds(200);
  provider.script("/v1/messages", Reply::delayed(std::chrono::minutes(10), Reply::json(200, "{}")));
  provider.script("/v1/models", Reply::delayed(std::chrono::minutes(10), Reply::json(200, "{}")));
  const std::string timed_out = "Connection timed out. Please check your internet connection.";
  EXPECT_EQ(outcome(check_key(Provider::Claude, kClaudeKey, client(), base(), stall)), timed_out);
  EXPECT_EQ(outcome(check_key(Provider::OpenAI, kOpenAIKey, client(), base(), stall)), timed_out);

  const std::string nowhere = closed_port_base();
  EXPECT_EQ(outcome(check_key(Provider::Claude, kClaudeKey, client(), nowhere)),
            "Failed to connect to Anthropic API. Please check your internet connection.");
  EXPECT_EQ(outcome(check_key(Provider::OpenAI, kOpenAIKey, client(), nowhere)),
            "Failed to connect to OpenAI API. Please check your internet connection.");

  auto other = check_key(Provider::OpenAI, kOpenAIKey, client(), "notascheme://127.0.0.1/v1");
  ASSERT_FALSE(other);
  EXPECT_TRUE(other.error().starts_with("Network error: ")) << other.error();
}

TEST_F(KeyValidation, CommandsProbeThePublicBases) {
  point_public_bases_at({base(), base(), provider.base_url()});
  provider.script("/v1/messages", Reply::json(401, "{}"));
  EXPECT_EQ(*validate_openai_api_key(kOpenAIKey), "null");
  auto refused = validate_claude_api_key(kClaudeKey);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Invalid or revoked API key. Please check your Claude API key.");
}

}  // namespace
}  // namespace tindrel::providers
