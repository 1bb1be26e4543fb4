/*
 * Runs one streamed model call per function, collecting the text pieces while passing each one to
 * the caller's callback. Both functions build a client, open the stream, check the size bound
 * before every append and turn failures into error texts. They differ at the end: the Claude path
 * cuts the JSON out of the collected text, the OpenAI path returns it unchanged. Pieces already
 * handed to the callback are not taken back when a call fails later.
 */
#include "generation/provider_stream.hpp"

#include <fmt/format.h>

#include "claude_client/client.hpp"
#include "core/http/http.hpp"
#include "extraction/json_cutout.hpp"
#include "models/queries.hpp"
#include "tdrl_openai_client/client.hpp"

namespace tindrel::generation {
namespace {

using namespace std::chrono_literals;
namespace oa = tdrl_openai_client;

constexpr auto kCallTimeout = 180s;
constexpr float kTemperature = 0.7f;

std::string answer_too_large(std::size_t max_answer_bytes) {
  return fmt::format("Streaming error: the answer exceeds {}", core::http::size_text(max_answer_bytes));
}

// The answer never outgrows its bound, so it is laid out once at it: grown by doubling, each copy
// would hold the old text and the new at once. Only what is written of it becomes resident.
std::string answer_buffer(std::size_t max_answer_bytes) {
  std::string answer;
  answer.reserve(max_answer_bytes);
  return answer;
}

}  // namespace

StreamResult claude_stream_solution(const std::string& api_key, const std::string& model_id, const std::string& system,
                                    const std::string& user, nlohmann::ordered_json schema,
                                    const PieceCallback& on_piece, std::size_t max_answer_bytes) {
  auto config = claude_client::ClaudeConfig::create(api_key);
  config.timeout = kCallTimeout;
  auto client = claude_client::ClaudeClient::create(std::move(config));
  if (!client) return std::unexpected(std::move(client.error()));
  auto stream = claude_client::claude_stream_message(*client, model_id, models::model_max_tokens(model_id),
                                                     kTemperature, system, {claude_client::claude_user_message(user)},
                                                     std::move(schema));
  if (!stream) return std::unexpected(std::move(stream.error()));
  std::string answer = answer_buffer(max_answer_bytes);
  // There are two layers here: an empty result ends the stream normally, while a result that holds
  // an error fails the call and drops the text collected so far.
  while (auto event = stream->next()) {
    if (!*event) return std::unexpected("Streaming error: " + event->error());
    const auto& e = **event;
    if (e.kind == claude_client::ClaudeStreamEvent::Kind::TextDelta) {
      // The collected size stays at or below the bound, so this subtraction cannot wrap, whereas
      // adding the sizes could. With a bound of 10 and 7 bytes held, a piece of 3 fits and a piece
      // of 4 fails.
      if (e.text.size() > max_answer_bytes - answer.size()) {
        return std::unexpected(answer_too_large(max_answer_bytes));
      }
      answer += e.text;
      // Runs after the check, so the callback sees accepted text only. It gets the raw piece,
      // which may include text around the JSON that the final cut removes.
      on_piece(e.text);
    } else if (e.kind == claude_client::ClaudeStreamEvent::Kind::Error) {
      // An error reported inside the stream gets its own prefix, apart from the one for a failure
      // to read the stream. Other event kinds are passed over.
      return std::unexpected("Claude streaming error: " + e.text);
    }
  }
  return extraction::extract_json_from_response(std::move(answer));
}

StreamResult openai_stream_solution(const std::string& api_key, const std::string& model_id, const std::string& system,
                                    const std::string& user, const std::string& schema_name,
                                    nlohmann::ordered_json schema, const PieceCallback& on_piece,
                                    std::size_t max_answer_bytes) {
  auto config = oa::new_client_config(api_key);
  config.timeout = kCallTimeout;
  // Retries are set for this client only; the Claude configuration above is given just the
  // timeout.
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
    if (!*chunk) return std::unexpected("Streaming error: " + chunk->error().text());
    const auto& choices = (*chunk)->choices;
    // A chunk may carry no choice or no text; it adds nothing to the answer and must be skipped
    // before the content is dereferenced.
    if (choices.empty() || !choices.front().delta.content) continue;
    const std::string& piece = *choices.front().delta.content;
    // Same bound as in the Claude path, tested before the append so that the reserved buffer does
    // not have to grow.
    if (piece.size() > max_answer_bytes - answer.size()) return std::unexpected(answer_too_large(max_answer_bytes));
    answer += piece;
    on_piece(piece);
  }
  return answer;
}

}  // namespace tindrel::generation
