/*
 * Makes whole and streamed answers, the warm-up and the key check with the tdrl_openai_client
 * library. Both kinds of answer build a client from the key for that one call, attach the JSON
 * schema to the request and return either the text or a message. They differ in timeout,
 * temperature and in how the text arrives: complete_answer checks one finished choice, while the
 * streaming function collects pieces under a size bound. The key check uses the caller's HTTP
 * client instead.
 */
#include "providers/openai/calls.hpp"

#include <optional>

#include <fmt/format.h>

#include "core/http/http.hpp"
#include "core/log.hpp"
#include "models/queries.hpp"
#include "providers/answer_bound.hpp"
#include "providers/key_check.hpp"
#include "tdrl_openai_client/client.hpp"

namespace tindrel::providers::openai {
namespace {

using namespace std::chrono_literals;
namespace oa = tdrl_openai_client;

constexpr std::string_view kKeyPrefix = "sk-";
constexpr std::size_t kKeyMinLength = 20;
constexpr std::string_view kKeyFormatMessage = "Invalid API key format. OpenAI API keys should start with '{}'";
// The limit for a whole answer, two minutes; a streamed answer gets the three minutes of
// kCallTimeout.
constexpr std::chrono::milliseconds kRequestTimeout{120'000};
constexpr std::uint32_t kRetries = 2;
constexpr auto kCallTimeout = 180s;
constexpr float kTemperature = 0.7f;

// A finish_reason of "length" means the token limit was reached, so the user is told what to
// change; any other reason gets the plain message. The reason itself is added in both cases.
std::string openai_empty_content(const std::string& finish_reason) {
  const std::string_view reason =
      finish_reason == "length"
          ? "Response was truncated due to token limit. The problem may be too complex. Try capturing a smaller "
            "portion of the screen or simplifying the problem."
          : "OpenAI returned empty content";
  return fmt::format("{} (finish_reason: {})", reason, finish_reason);
}

// The schema is taken by value so that it can be moved into the request while the caller's
// SchemaCall stays unchanged.
StreamResult openai_stream_solution(const std::string& api_key, const std::string& model_id, const std::string& system,
                                    const std::string& user, const std::string& schema_name,
                                    nlohmann::ordered_json schema, const PieceCallback& on_piece,
                                    std::size_t max_answer_bytes) {
  auto config = oa::new_client_config(api_key);
  config.timeout = kCallTimeout;
  config.max_retries = 2;
  config.retry_delay = 200ms;
  auto client = oa::client_new(std::move(config));
  if (!client) return std::unexpected(client.error().text());
  auto params = oa::with_json_schema(oa::new_chat_request(model_id), schema_name, std::move(schema));
  params.temperature = kTemperature;
  params.max_tokens = models::model_max_tokens(model_id);
  auto stream = oa::chat_completion_stream(*client, {oa::system_message(system), oa::user_message(user)}, params);
  if (!stream) return std::unexpected("OpenAI API error: " + stream.error().text());
  std::string answer = answer_buffer(max_answer_bytes);
  while (auto chunk = stream->next()) {
    // The prefix matters beyond its wording: is_fallback_eligible_error looks for "streaming
    // error" in the text. Pieces already handed to on_piece are not taken back, and the text
    // collected so far is dropped.
    if (!*chunk) return std::unexpected("Streaming error: " + chunk->error().text());
    const auto& choices = (*chunk)->choices;
    // Not every chunk carries text: one may hold only a role or a finish reason, or have no
    // choices at all. Such chunks are skipped, not treated as the end.
    if (choices.empty() || !choices.front().delta.content) continue;
    const std::string& piece = *choices.front().delta.content;
    // The bound is tested before appending, and by subtraction, so the sum cannot overflow; the
    // answer never grows past the bound, so the difference does not wrap. With a bound of 10 and 7
    // bytes held, a piece of 3 fits and one of 4 ends the call.
    if (piece.size() > max_answer_bytes - answer.size()) return std::unexpected(answer_too_large(max_answer_bytes));
    answer += piece;
    // The view points into the current chunk, so a callback that keeps the text must copy it.
    // on_piece must hold a function, since calling an empty std::function throws.
    on_piece(piece);
  }
  return answer;
}

}  // namespace

std::string public_api_base() { return oa::public_api_base(); }

void point_public_api_base_at(std::string base) { oa::point_public_api_base_at(std::move(base)); }

// The prefix is tested first, so "abc" is reported as a wrong format and not as too short. The
// length includes the prefix: after "sk-" at least 17 more bytes are needed.
std::expected<void, std::string> check_key_format(std::string_view key) {
  if (!key.starts_with(kKeyPrefix)) return std::unexpected(fmt::format(fmt::runtime(kKeyFormatMessage), kKeyPrefix));
  if (key.size() < kKeyMinLength) return std::unexpected(std::string("API key is too short to be valid"));
  return {};
}

std::expected<std::string, std::string> complete_answer(std::string_view key, const SchemaCall& call) {
  auto config = oa::new_client_config(std::string(key));
  config.timeout = kRequestTimeout;
  config.max_retries = kRetries;
  auto client = oa::client_new(std::move(config));
  if (!client) return std::unexpected(client.error().text());

  std::vector<oa::ChatMessage> messages;
  messages.push_back(oa::system_message(call.system));
  // A picture travels in the user message together with the user text; without one, that message
  // is text alone.
  if (call.picture) {
    std::vector<oa::ContentPart> parts;
    parts.push_back(oa::image_content_part_base64(call.picture->base64, call.picture->media_type));
    messages.push_back(oa::user_message_with_images(call.user, std::move(parts)));
  } else {
    messages.push_back(oa::user_message(call.user));
  }

  auto params = oa::new_chat_request(call.model);
  params.temperature = 0.0f;
  params.max_tokens = models::model_max_tokens(call.model);
  params = oa::with_json_schema(std::move(params), call.schema_name, call.schema);

  auto response = oa::chat_completion(*client, std::move(messages), params);
  if (!response) return std::unexpected(fmt::format("OpenAI API error: {}", response.error().text()));
  if (response->choices.empty()) return std::unexpected(std::string("OpenAI API returned no choices"));
  auto& answer = response->choices.front();
  // Tested ahead of the content, so that a refusal that comes without content is reported with its
  // own text and not as an empty answer.
  if (answer.message.refusal)
    return std::unexpected(fmt::format("OpenAI refused the request: {}", *answer.message.refusal));
  if (answer.message.content.empty()) return std::unexpected(openai_empty_content(answer.finish_reason));
  return std::move(answer.message.content);
}

StreamResult stream_answer(const std::string& key, const SchemaCall& call, const PieceCallback& on_piece,
                           std::size_t max_answer_bytes) {
  // The picture of the call is not passed on, as a streamed request here consists of text messages
  // only.
  return openai_stream_solution(key, call.model, call.system, call.user, call.schema_name, call.schema, on_piece,
                                max_answer_bytes);
}

void connection_warmup(std::string_view api_key) {
  // The request is made while the argument is evaluated, so it goes out whether or not the debug
  // record is written.
  core::log::target(oa::kLogTarget).debug("{}", oa::openai_connection_warmup(api_key));
}

std::expected<void, std::string> check_key(const std::string& key, const core::http::Client& client,
                                           const std::string& api_base, std::chrono::milliseconds timeout) {
  // A malformed key returns here, before any request could carry it in a header.
  if (auto form = check_form(key, {kKeyPrefix, kKeyMinLength, kKeyFormatMessage}); !form) return form;
  auto response = oa::list_models(client, api_base, key, timeout);
  if (!response) return std::unexpected(network_message(response.error(), "OpenAI"));
  // Both names are labels for the message; the key itself is not passed, so it cannot appear in
  // the text.
  return common_status(response->status(), "OpenAI", "OpenAI");
}

}  // namespace tindrel::providers::openai
