#include "credentials/key_validation.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace tindrel::credentials {
namespace {

constexpr std::string_view kClaudePrefix = "sk-ant-";
constexpr std::string_view kOpenAIPrefix = "sk-";

using core::http::FailureKind;

std::string network_message(const core::http::Failure& f, std::string_view api_name) {
  switch (f.kind) {
    case FailureKind::Timeout: return "Connection timed out. Please check your internet connection.";
    case FailureKind::Dns:
    case FailureKind::Connect:
    case FailureKind::Tls:
      return fmt::format("Failed to connect to {} API. Please check your internet connection.", api_name);
    case FailureKind::InvalidRequest:
    case FailureKind::Transport: break;
  }
  return fmt::format("Network error: {}", f.text);
}

// A line break in a key would add headers of its own to the probe.
bool header_safe(std::string_view key) {
  for (unsigned char c : key)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

struct KeyForm {
  std::string_view prefix;
  std::size_t min_length;
  std::string_view format_message;  // "{}" stands for the prefix
};

std::expected<void, std::string> check_form(const std::string& key, const KeyForm& form) {
  // A key with a line break is malformed too: reported as a format fault, never sent.
  if (!key.starts_with(form.prefix) || (key.size() >= form.min_length && !header_safe(key)))
    return std::unexpected(fmt::format(fmt::runtime(form.format_message), form.prefix));
  if (key.size() < form.min_length) return std::unexpected(std::string("API key is too short to be valid"));
  return {};
}

// The statuses both providers answer alike; `api` names the service, `key` the key.
std::expected<void, std::string> common_status(int status, std::string_view api, std::string_view key) {
  if (status == 200) return {};
  if (status == 401)
    return std::unexpected(fmt::format("Invalid or revoked API key. Please check your {} API key.", key));
  if (status == 403)
    return std::unexpected(std::string("Access forbidden. Your API key may not have the required permissions."));
  if (status == 429) return std::unexpected(std::string("Rate limited. Please wait a moment and try again."));
  if (status >= 500 && status <= 599)
    return std::unexpected(fmt::format("{} API is currently unavailable. Please try again later.", api));
  return std::unexpected(fmt::format("Unexpected response from {} API (status {})", api, status));
}

}  // namespace

std::expected<void, std::string> check_claude_key(const std::string& key, const core::http::Client& client,
                                                  const std::string& api_base, std::chrono::milliseconds timeout) {
  if (auto form = check_form(
          key, {kClaudePrefix, 40, "Invalid Claude API key format. Claude API keys should start with '{}'"});
      !form)
    return form;

  nlohmann::ordered_json body;
  body["model"] = "claude-3-haiku-20240307";
  body["max_tokens"] = 1;
  body["messages"] = nlohmann::ordered_json::array({{{"role", "user"}, {"content", "Hi"}}});
  auto response = client.send(core::http::Request::post(
      api_base + "/messages", timeout,
      {{"x-api-key", key}, {"anthropic-version", "2023-06-01"}, {"content-type", "application/json"}}, body.dump()));
  if (!response) return std::unexpected(network_message(response.error(), "Anthropic"));
  if (response->status() == 400) {
    // Without the body nobody knows whether the key was refused: not a success.
    auto text = response->read_all();
    if (!text) return std::unexpected(network_message(text.error(), "Anthropic"));
    if (text->find("invalid_api_key") != std::string::npos)
      return std::unexpected(std::string("Invalid API key. Please check your Claude API key."));
    return {};
  }
  return common_status(response->status(), "Anthropic", "Claude");
}

std::expected<void, std::string> check_openai_key(const std::string& key, const core::http::Client& client,
                                                  const std::string& api_base, std::chrono::milliseconds timeout) {
  if (auto form = check_form(key,
                             {kOpenAIPrefix, 20, "Invalid API key format. OpenAI API keys should start with '{}'"});
      !form)
    return form;

  auto response = client.send(
      core::http::Request::get(api_base + "/models", timeout, {{"Authorization", fmt::format("Bearer {}", key)}}));
  if (!response) return std::unexpected(network_message(response.error(), "OpenAI"));
  return common_status(response->status(), "OpenAI", "OpenAI");
}

}  // namespace tindrel::credentials
