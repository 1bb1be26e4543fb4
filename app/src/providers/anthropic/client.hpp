#pragma once
// The Anthropic Messages client: one POST to "/messages" per call, no second attempt. Calls
// block the calling worker thread for the exchange; a streamed answer is pulled event by event.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/http/http.hpp"
#include "providers/anthropic/event_stream.hpp"
#include "providers/anthropic/wire.hpp"

namespace tindrel::providers::anthropic {

// The Messages API version every request names.
inline constexpr std::string_view kApiVersion = "2023-06-01";

// The public API base: Anthropic's host over TLS with the path /v1, no trailing slash.
std::string public_api_base();
// For tests only: points the public base (default configs, warm-up) elsewhere.
void point_public_api_base_at(std::string base);

struct ClaudeConfig {
  std::string api_key;
  std::string base_url;
  std::string anthropic_version{kApiVersion};
  std::chrono::milliseconds timeout{60'000};
  std::size_t max_event_bytes = kMaxEventBytes;  // of a streamed answer's unfinished event

  // The key with the public API base and the defaults.
  static ClaudeConfig create(std::string api_key);
};

class ClaudeClient {
 public:
  // "Invalid Claude API key format" / "Invalid anthropic version" for a value with a control byte.
  static std::expected<ClaudeClient, std::string> create(ClaudeConfig config);
  const ClaudeConfig& config() const { return config_; }

 private:
  explicit ClaudeClient(ClaudeConfig config) : config_(std::move(config)) {}
  ClaudeConfig config_;
};

ClaudeMessage claude_user_message(std::string text);
ClaudeMessage claude_user_message_with_image(std::string text, std::string_view image, std::string media_type);
// The same with the picture already in Base64 (standard alphabet, padded).
ClaudeMessage claude_user_message_with_base64_image(std::string text, std::string base64, std::string media_type);

std::expected<MessagesResponse, std::string> claude_send_message(
    const ClaudeClient& client, std::string model, std::uint32_t max_tokens, std::optional<float> temperature,
    std::optional<std::string> system, std::vector<ClaudeMessage> messages, nlohmann::ordered_json schema);

// Success means only that the API accepted the request; the body is read by the stream.
std::expected<ClaudeEventStream, std::string> claude_stream_message(const ClaudeClient& client, std::string model,
                                                                    std::uint32_t max_tokens,
                                                                    std::optional<float> temperature,
                                                                    std::optional<std::string> system,
                                                                    std::vector<ClaudeMessage> messages,
                                                                    std::optional<nlohmann::ordered_json> schema);

// HEAD of the public base's "/messages" through CLAUDE_HTTP_CLIENT, 5 s, and logs the outcome.
void claude_connection_warmup(std::string_view api_key);

}  // namespace tindrel::providers::anthropic
