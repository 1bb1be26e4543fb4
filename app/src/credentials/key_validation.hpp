#pragma once
// Checks a typed provider key before it is saved: its form first, then one cheap
// authenticated request. Stores, logs and returns nothing of the key.
#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tindrel::credentials {

struct ProbeRequest {
  std::string method;  // "GET" or "POST"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds timeout;
};

struct ProbeResponse {
  int status = 0;
  std::expected<std::string, std::string> body;  // error: why the body could not be read
};

struct ProbeFailure {
  enum class Kind { TimedOut, ConnectFailed, Other } kind;
  std::string text;
};

using ProbeSender = std::function<std::expected<ProbeResponse, ProbeFailure>(const ProbeRequest&)>;

inline constexpr std::chrono::milliseconds kKeyCheckTimeout{10'000};

// `api_base` ends in "/v1" ("https://api.anthropic.com/v1" in the shipped program).
std::expected<void, std::string> check_claude_key(const std::string& key, const std::string& api_base,
                                                  const ProbeSender& send);
std::expected<void, std::string> check_openai_key(const std::string& key, const std::string& api_base,
                                                  const ProbeSender& send);

}  // namespace tindrel::credentials
