#include "providers/anthropic/calls.hpp"

#include <fmt/format.h>

#include "core/http/http.hpp"
#include "models/queries.hpp"
#include "providers/answer_bound.hpp"
#include "providers/anthropic/client.hpp"
#include "providers/anthropic/json_cutout.hpp"
#include "providers/key_check.hpp"

namespace tindrel::providers::anthropic {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kKeyPrefix = "sk-ant-";
constexpr std::string_view kKeyFormatMessage = "Invalid Claude API key format. Claude API keys should start with '{}'";
constexpr std::chrono::milliseconds kRequestTimeout{120'000};
constexpr auto kCallTimeout = 180s;
constexpr float kTemperature = 0.7f;

StreamResult claude_stream_solution(const std::string& api_key, const std::string& model_id, const std::string& system,
                                    const std::string& user, nlohmann::ordered_json schema,
                                    const PieceCallback& on_piece, std::size_t max_answer_bytes) {
  auto config = ClaudeConfig::create(api_key);
  config.timeout = kCallTimeout;
  auto client = ClaudeClient::create(std::move(config));
  if (!client) return std::unexpected(std::move(client.error()));
  auto stream = claude_stream_message(*client, model_id, models::model_max_tokens(model_id), kTemperature, system,
                                      {claude_user_message(user)}, std::move(schema));
  if (!stream) return std::unexpected(std::move(stream.error()));
  std::string answer = answer_buffer(max_answer_bytes);
  while (auto event = stream->next()) {
    if (!*event) return std::unexpected("Streaming error: " + event->error());
    const auto& e = **event;
    if (e.kind == ClaudeStreamEvent::Kind::TextDelta) {
      if (e.text.size() > max_answer_bytes - answer.size()) {
        return std::unexpected(answer_too_large(max_answer_bytes));
      }
      answer += e.text;
      on_piece(e.text);
    } else if (e.kind == ClaudeStreamEvent::Kind::Error) {
      return std::unexpected("Claude streaming error: " + e.text);
    }
  }
  return extract_json_from_response(std::move(answer));
}

}  // namespace

std::expected<void, std::string> check_key_format(std::string_view key) {
  if (!key.starts_with(kKeyPrefix)) return std::unexpected(fmt::format(fmt::runtime(kKeyFormatMessage), kKeyPrefix));
  return {};
}

std::expected<std::string, std::string> complete_answer(std::string_view key, const SchemaCall& call) {
  auto config = ClaudeConfig::create(std::string(key));
  config.timeout = kRequestTimeout;
  auto client = ClaudeClient::create(std::move(config));
  if (!client) return std::unexpected(std::move(client.error()));

  std::vector<ClaudeMessage> messages;
  if (call.picture) {
    messages.push_back(claude_user_message_with_base64_image(call.user, std::string(call.picture->base64),
                                                             std::string(call.picture->media_type)));
  } else {
    messages.push_back(claude_user_message(call.user));
  }

  auto response = claude_send_message(*client, call.model, models::model_max_tokens(call.model), 0.0f, call.system,
                                      std::move(messages), call.schema);
  if (!response) return std::unexpected(std::move(response.error()));
  if (response->content.empty()) return std::unexpected(std::string("Claude API returned no text content"));
  return std::move(response->content.front().text);
}

StreamResult stream_answer(const std::string& key, const SchemaCall& call, const PieceCallback& on_piece,
                           std::size_t max_answer_bytes) {
  return claude_stream_solution(key, call.model, call.system, call.user, call.schema, on_piece, max_answer_bytes);
}

void connection_warmup(std::string_view api_key) { claude_connection_warmup(api_key); }

std::expected<void, std::string> check_key(const std::string& key, const core::http::Client& client,
                                           const std::string& api_base, std::chrono::milliseconds timeout) {
  if (auto form = check_form(key, {kKeyPrefix, 40, kKeyFormatMessage}); !form) return form;

  nlohmann::ordered_json body;
  body["model"] = "claude-3-haiku-20240307";
  body["max_tokens"] = 1;
  body["messages"] = nlohmann::ordered_json::array({{{"role", "user"}, {"content", "Hi"}}});
  auto response = client.send(core::http::Request::post(
      api_base + "/messages", timeout,
      {{"x-api-key", key}, {"anthropic-version", std::string(kApiVersion)}, {"content-type", "application/json"}},
      body.dump()));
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

}  // namespace tindrel::providers::anthropic
