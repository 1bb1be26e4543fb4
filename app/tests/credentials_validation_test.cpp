#include "credentials/key_validation.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "credentials/pending_deps.hpp"

namespace tindrel::credentials {
namespace {

const std::string kClaudeKey = "sk-ant-" + std::string(33, 'k');  // 40 bytes
const std::string kOpenAIKey = "sk-" + std::string(17, 'k');      // 20 bytes

// A loopback provider that answers every request with a scripted status and body.
class ScriptedProvider {
 public:
  ScriptedProvider() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      ++requests;
      last_method = req.method;
      last_path = req.path;
      last_body = req.body;
      last_headers = req.headers;
      if (stall_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(stall_ms));
      res.status = status;
      res.set_content(body, "application/json");
    };
    server_.Post(".*", handler);
    server_.Get(".*", handler);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~ScriptedProvider() {
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }

  int status = 200;
  std::string body = "{}";
  int stall_ms = 0;
  std::atomic<int> requests = 0;
  std::string last_method, last_path, last_body;
  httplib::Headers last_headers;

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Sends through the application's client, with the time-out shortened for the stall cases.
ProbeSender sender(std::chrono::milliseconds timeout = kKeyCheckTimeout) {
  return [timeout](const ProbeRequest& r) {
    EXPECT_EQ(r.timeout, kKeyCheckTimeout);
    ProbeRequest copy = r;
    copy.timeout = timeout;
    return deps::send_through_app_client(copy);
  };
}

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

std::string outcome(const std::expected<void, std::string>& r) { return r ? "ok" : r.error(); }

TEST(KeyValidation, LocalChecksComeFirstAndSendNothing) {
  ScriptedProvider provider;
  const std::string claude_format =
      "Invalid Claude API key format. Claude API keys should start with 'sk-ant-'";
  const std::string openai_format = "Invalid API key format. OpenAI API keys should start with 'sk-'";
  struct Case {
    bool claude;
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
  for (const auto& c : cases) {
    auto r = c.claude ? check_claude_key(c.key, provider.base(), sender())
                      : check_openai_key(c.key, provider.base(), sender());
    EXPECT_EQ(outcome(r), c.expected) << c.key;
  }
  EXPECT_EQ(provider.requests, 0);
  EXPECT_EQ(claude_format.size(), 74u);
  EXPECT_EQ(openai_format.size(), 63u);
}

TEST(KeyValidation, ClaudeProbeIsTheCheapestMessage) {
  ScriptedProvider provider;
  ASSERT_EQ(outcome(check_claude_key(kClaudeKey, provider.base(), sender())), "ok");
  EXPECT_EQ(provider.last_method, "POST");
  EXPECT_EQ(provider.last_path, "/v1/messages");
  EXPECT_EQ(provider.last_body,
            R"({"model":"claude-3-haiku-20240307","max_tokens":1,"messages":[{"role":"user","content":"Hi"}]})");
  auto header = [&](const char* name) {
    auto it = provider.last_headers.find(name);
    return it == provider.last_headers.end() ? std::string("<absent>") : it->second;
  };
  EXPECT_EQ(header("x-api-key"), kClaudeKey);
  EXPECT_EQ(header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(header("content-type"), "application/json");
}

TEST(KeyValidation, OpenAIProbeListsModels) {
  ScriptedProvider provider;
  ASSERT_EQ(outcome(check_openai_key(kOpenAIKey, provider.base(), sender())), "ok");
  EXPECT_EQ(provider.last_method, "GET");
  EXPECT_EQ(provider.last_path, "/v1/models");
  EXPECT_EQ(provider.last_headers.find("Authorization")->second, "Bearer " + kOpenAIKey);
}

TEST(KeyValidation, StatusCodesBecomeMessages) {
  ScriptedProvider provider;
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
    provider.status = c.status;
    provider.body = c.body;
    EXPECT_EQ(outcome(check_claude_key(kClaudeKey, provider.base(), sender())), c.claude) << c.status;
    EXPECT_EQ(outcome(check_openai_key(kOpenAIKey, provider.base(), sender())), c.openai) << c.status;
  }
  // An Anthropic key passes OpenAI's local checks and is judged by OpenAI.
  provider.status = 401;
  EXPECT_EQ(outcome(check_openai_key(kClaudeKey, provider.base(), sender())),
            "Invalid or revoked API key. Please check your OpenAI API key.");
}

TEST(KeyValidation, ClaudeBadRequestWithoutABodyIsNoSuccess) {
  ProbeSender cut_off = [](const ProbeRequest&) -> std::expected<ProbeResponse, ProbeFailure> {
    return ProbeResponse{400, std::unexpected(std::string("transfer closed with 90 bytes remaining to read"))};
  };
  EXPECT_EQ(outcome(check_claude_key(kClaudeKey, "http://unused/v1", cut_off)),
            "Network error: transfer closed with 90 bytes remaining to read");
}

TEST(KeyValidation, NetworkFailuresBecomeMessages) {
  ScriptedProvider provider;
  provider.stall_ms = 1500;
  EXPECT_EQ(outcome(check_claude_key(kClaudeKey, provider.base(), sender(std::chrono::milliseconds(200)))),
            "Connection timed out. Please check your internet connection.");
  EXPECT_EQ(outcome(check_openai_key(kOpenAIKey, provider.base(), sender(std::chrono::milliseconds(200)))),
            "Connection timed out. Please check your internet connection.");

  const std::string nowhere = closed_port_base();
  EXPECT_EQ(outcome(check_claude_key(kClaudeKey, nowhere, sender())),
            "Failed to connect to Anthropic API. Please check your internet connection.");
  EXPECT_EQ(outcome(check_openai_key(kOpenAIKey, nowhere, sender())),
            "Failed to connect to OpenAI API. Please check your internet connection.");

  auto other = check_openai_key(kOpenAIKey, "notascheme://127.0.0.1/v1", sender());
  ASSERT_FALSE(other);
  EXPECT_TRUE(other.error().starts_with("Network error: ")) << other.error();
}

}  // namespace
}  // namespace tindrel::credentials
