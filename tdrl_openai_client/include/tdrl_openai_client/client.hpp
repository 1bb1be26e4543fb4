#pragma once
// The Chat Completions client: settings, request builders, one POST with retry and doubling
// waits, the whole answer and the streamed answer. Calls block the calling worker thread for
// the exchange; the waits between attempts are timers of the transport's loop. `timeout` bounds
// each attempt on its own, so a call that never gets an answer costs max_retries + 1 of them.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tdrl_openai_client/http.hpp"
#include "tdrl_openai_client/shared_client.hpp"
#include "tdrl_openai_client/version.hpp"
#include "tdrl_openai_client/wire.hpp"

namespace tdrl_openai_client {

struct ClientConfig {
  std::string api_key;
  std::string base_url;
  std::chrono::milliseconds timeout{60'000};
  std::chrono::milliseconds retry_delay{200};
  std::uint32_t max_retries = 4;
};

ClientConfig default_config();
ClientConfig new_client_config(std::string api_key);

class ClientError {
 public:
  enum class Kind { Http, Json, Api };
  static ClientError http(std::string text) { return {Kind::Http, 0, std::move(text)}; }
  static ClientError json(std::string text) { return {Kind::Json, 0, std::move(text)}; }
  static ClientError api(std::uint16_t status, std::string message) { return {Kind::Api, status, std::move(message)}; }

  Kind kind() const { return kind_; }
  std::uint16_t status() const { return status_; }  // Api only
  const std::string& detail() const { return detail_; }
  // "HTTP request failed: {}", "JSON serialization error: {}", "API error: {} - {}".
  std::string text() const;

 private:
  ClientError(Kind kind, std::uint16_t status, std::string detail)
      : kind_(kind), status_(status), detail_(std::move(detail)) {}
  Kind kind_;
  std::uint16_t status_;
  std::string detail_;
};

class OpenAiClient {
 public:
  const ClientConfig& config() const { return config_; }
  const http::Client& http() const { return *http_; }

 private:
  friend std::expected<OpenAiClient, ClientError> client_new(ClientConfig config);
  OpenAiClient(ClientConfig config, const http::Client& client) : config_(std::move(config)), http_(&client) {}
  ClientConfig config_;
  const http::Client* http_;
};

std::expected<OpenAiClient, ClientError> client_new(ClientConfig config);
const http::Client& shared_client();

struct ChatCompletionParams {
  std::string model = "gpt-4.1-nano";
  std::optional<ResponseFormat> response_format;
  std::optional<float> temperature = 0.2f;
  std::optional<std::uint32_t> max_tokens = 32123;
  std::optional<float> top_p;
};

ChatCompletionParams default_request();
ChatCompletionParams new_chat_request(std::string model);
ChatCompletionParams with_json_schema(ChatCompletionParams params, std::string name, nlohmann::ordered_json schema);
bool uses_classic_params(std::string_view model);

ChatMessage system_message(std::string text);
ChatMessage user_message(std::string text);
ChatMessage user_message_with_images(std::string text, std::vector<ContentPart> images);
ContentPart image_content_part(std::string_view image_bytes, std::string_view media_type);
// The same with the picture already in Base64 (standard alphabet, padded).
ContentPart image_content_part_base64(std::string_view base64, std::string_view media_type);

// The wire request for the options, with the model-dependent parameters applied.
ChatCompletionRequest build_wire_request(std::vector<ChatMessage> messages, const ChatCompletionParams& params,
                                         bool stream);

// Sends with retry; gives the first 2xx response, its body unread.
std::expected<http::Response, ClientError> send_with_retry(const OpenAiClient& client,
                                                           const ChatCompletionRequest& request, std::string_view path);

// What ends the attempts: a 2xx response or the last refusing one (its body unread), or the
// transport failure of the last attempt.
using LastAnswer = std::expected<http::Response, ClientError>;
using LastAnswerCallback = std::function<void(LastAnswer)>;
// The attempts of send_with_retry without waiting for them: `on_last_answer` runs on the
// transport's loop thread (on the calling one when no request could be built at all) and must
// not wait there; reading a body waits.
void start_send_with_retry(const OpenAiClient& client, const ChatCompletionRequest& request, std::string_view path,
                           LastAnswerCallback on_last_answer);

std::expected<ChatCompletionResponse, ClientError> chat_completion(const OpenAiClient& client,
                                                                   std::vector<ChatMessage> messages,
                                                                   const ChatCompletionParams& params);

// The chunks of a streamed answer in body order; ends when the body ends.
class ChatCompletionStream {
 public:
  explicit ChatCompletionStream(http::Response response) : response_(std::move(response)) {}
  // The next chunk or failure; nullopt at the end of the body.
  std::optional<std::expected<StreamChunk, ClientError>> next();

 private:
  std::optional<http::Response> response_;
  http::Utf8StreamDecoder decoder_;
  http::LineEndNormalizer line_ends_;
  std::string buffer_;
  std::vector<std::expected<StreamChunk, ClientError>> ready_;
  std::size_t ready_at_ = 0;
};

std::expected<ChatCompletionStream, ClientError> chat_completion_stream(const OpenAiClient& client,
                                                                        std::vector<ChatMessage> messages,
                                                                        const ChatCompletionParams& params);

// Far above any real event; an unfinished event beyond it ends the stream with a failure.
inline constexpr std::size_t kMaxEventBytes = std::size_t{16} << 20;

// Adds the items of one body piece to `out`, keeping unparsed text in `buffer`. False (with a
// failure item added) when the unfinished event grew beyond kMaxEventBytes.
bool parse_sse_chunks(std::string& buffer, std::string_view piece_text,
                      std::vector<std::expected<StreamChunk, ClientError>>& out);

// GET of `api_base`'s "/models" with the key through `client`: the cheapest authenticated
// request, its body unread.
std::expected<http::Response, http::Failure> list_models(const http::Client& client, std::string_view api_base,
                                                         std::string_view api_key, std::chrono::milliseconds timeout);

// list_models of the public base through the shared client, 5 s, body read and dropped.
// Gives the debug record to write: "OpenAI connection warmup complete (status: {})" or
// "OpenAI connection warmup failed (non-fatal): {}".
std::string openai_connection_warmup(std::string_view api_key);

// Standard Base64 with padding.
std::string base64_encode(std::string_view bytes);

}  // namespace tdrl_openai_client
