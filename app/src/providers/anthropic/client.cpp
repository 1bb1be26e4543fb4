#include "providers/anthropic/client.hpp"

#include <mutex>

#include <fmt/format.h>

#include "core/base64.hpp"
#include "core/http/clients.hpp"
#include "core/log.hpp"

namespace tindrel::providers::anthropic {
namespace {

namespace http = core::http;

struct PublicBase {
  std::mutex mutex;
  std::string value = "https://api.anthropic.com/v1";
};

PublicBase& public_base() {
  static PublicBase b;
  return b;
}

MessagesRequest build_request(std::string model, std::uint32_t max_tokens, std::optional<float> temperature,
                              std::optional<std::string> system, std::vector<ClaudeMessage> messages,
                              std::optional<nlohmann::ordered_json> schema, std::optional<bool> stream) {
  MessagesRequest r;
  r.model = std::move(model);
  r.max_tokens = max_tokens;
  r.temperature = temperature;
  r.system = std::move(system);
  r.messages = std::move(messages);
  r.stream = stream;
  if (schema) r.output_config = OutputConfig{OutputFormat{"json_schema", std::move(*schema)}};
  return r;
}

std::expected<http::Response, std::string> post(const ClaudeClient& client, const MessagesRequest& request) {
  const auto& c = client.config();
  auto response = http::CLAUDE_HTTP_CLIENT().send(http::Request::post(
      c.base_url + "/messages", c.timeout,
      {{"x-api-key", c.api_key}, {"anthropic-version", c.anthropic_version}, {"content-type", "application/json"}},
      write_request(request)));
  if (!response) return std::unexpected(fmt::format("Request failed: {}", response.error().text));
  if (response->is_success()) return std::move(*response);
  auto body = response->read_all();
  return std::unexpected(fmt::format("Claude API error ({}): {}", http::status_with_reason(response->status()),
                                     body ? http::utf8_lossy(*body) : std::string("Unknown error")));
}

}  // namespace

std::string public_api_base() {
  std::lock_guard lock(public_base().mutex);
  return public_base().value;
}

void point_public_api_base_at(std::string base) {
  std::lock_guard lock(public_base().mutex);
  public_base().value = std::move(base);
}

ClaudeConfig ClaudeConfig::create(std::string api_key) {
  ClaudeConfig c;
  c.api_key = std::move(api_key);
  c.base_url = public_api_base();
  return c;
}

std::expected<ClaudeClient, std::string> ClaudeClient::create(ClaudeConfig config) {
  if (!http::is_valid_header_value(config.api_key)) return std::unexpected("Invalid Claude API key format");
  if (!http::is_valid_header_value(config.anthropic_version)) return std::unexpected("Invalid anthropic version");
  (void)http::CLAUDE_HTTP_CLIENT();
  return ClaudeClient(std::move(config));
}

ClaudeMessage claude_user_message(std::string text) {
  return {"user", {{ClaudeContentBlock::Kind::Text, std::move(text), {}, {}}}};
}

ClaudeMessage claude_user_message_with_image(std::string text, std::string_view image, std::string media_type) {
  return claude_user_message_with_base64_image(std::move(text), core::base64::encode(image), std::move(media_type));
}

ClaudeMessage claude_user_message_with_base64_image(std::string text, std::string base64, std::string media_type) {
  return {"user",
          {{ClaudeContentBlock::Kind::Text, std::move(text), {}, {}},
           {ClaudeContentBlock::Kind::Image, {}, std::move(media_type), std::move(base64)}}};
}

std::expected<MessagesResponse, std::string> claude_send_message(
    const ClaudeClient& client, std::string model, std::uint32_t max_tokens, std::optional<float> temperature,
    std::optional<std::string> system, std::vector<ClaudeMessage> messages, nlohmann::ordered_json schema) {
  auto response = post(client, build_request(std::move(model), max_tokens, temperature, std::move(system),
                                             std::move(messages), std::move(schema), std::nullopt));
  if (!response) return std::unexpected(std::move(response.error()));
  auto body = response->read_all();
  if (!body) return std::unexpected(fmt::format("Failed to read response: {}", body.error().text));
  std::string text = http::utf8_lossy(*body);
  auto record = core::json::read_text<MessagesResponse>(text);
  if (!record) return std::unexpected(fmt::format("Failed to parse response: {}. Content: {}", record.error(), text));
  return std::move(*record);
}

std::expected<ClaudeEventStream, std::string> claude_stream_message(const ClaudeClient& client, std::string model,
                                                                    std::uint32_t max_tokens,
                                                                    std::optional<float> temperature,
                                                                    std::optional<std::string> system,
                                                                    std::vector<ClaudeMessage> messages,
                                                                    std::optional<nlohmann::ordered_json> schema) {
  auto response = post(client, build_request(std::move(model), max_tokens, temperature, std::move(system),
                                             std::move(messages), std::move(schema), true));
  if (!response) return std::unexpected(std::move(response.error()));
  return ClaudeEventStream(std::move(*response), client.config().max_event_bytes);
}

void claude_connection_warmup(std::string_view api_key) {
  auto& log = core::log::target("tindrel_app_lib::claude_client");
  auto response = http::CLAUDE_HTTP_CLIENT().send(
      http::Request::head(public_api_base() + "/messages", std::chrono::seconds(5),
                          {{"x-api-key", std::string(api_key)}, {"anthropic-version", std::string(kApiVersion)}}));
  if (!response) {
    log.debug("Claude connection warmup failed (non-fatal): {}", response.error().text);
    return;
  }
  (void)response->read_all();  // finish the exchange so the connection goes back to the pool
  log.debug("Claude connection warmup complete (status: {})", http::status_with_reason(response->status()));
}

}  // namespace tindrel::providers::anthropic
