#include "generation/solution_stream.hpp"

#include <fmt/format.h>

#include "claude_client/client.hpp"
#include "extraction/json_cutout.hpp"
#include "models/queries.hpp"
#include "tdrl_openai_client/client.hpp"

namespace tindrel::generation {
namespace {

// Appends first, then emits, so every event of a call has left before the call returns.
class ChunkEmitter {
 public:
  ChunkEmitter(desktop::AppHandle& app, std::string_view operation)
      : app_(app), event_(fmt::format("{}:chunk", operation)) {}
  void delta(const std::string& text) {
    answer_ += text;
    (void)app_.emit(event_, nlohmann::json{{"content", text}});  // a lost event never stops the call
  }
  std::string take() { return std::move(answer_); }

 private:
  desktop::AppHandle& app_;
  std::string event_;
  std::string answer_;
};

}  // namespace

std::expected<std::string, std::string> claude_stream_solution(desktop::AppHandle& app, std::string_view operation,
                                                               const std::string& model, const std::string& key,
                                                               const SolutionPrompt& prompt) {
  namespace cc = claude_client;
  auto config = cc::ClaudeConfig::create(key);
  config.timeout = solution_call_timeout;
  auto client = cc::ClaudeClient::create(std::move(config));
  if (!client) return std::unexpected(std::move(client.error()));

  auto stream = cc::claude_stream_message(*client, model, models::model_max_tokens(model), solution_temperature,
                                          prompt.system_prompt, {cc::claude_user_message(prompt.user_prompt)},
                                          prompt.schema);
  if (!stream) return std::unexpected(std::move(stream.error()));

  ChunkEmitter chunks(app, operation);
  while (auto item = stream->next()) {
    if (!*item) return std::unexpected(fmt::format("Streaming error: {}", item->error()));
    const auto& event = **item;
    using Kind = cc::ClaudeStreamEvent::Kind;
    if (event.kind == Kind::TextDelta) chunks.delta(event.text);
    if (event.kind == Kind::Error) return std::unexpected(fmt::format("Claude streaming error: {}", event.text));
  }
  return extraction::extract_json_from_response(chunks.take());
}

std::expected<std::string, std::string> openai_stream_solution(desktop::AppHandle& app, std::string_view operation,
                                                               const std::string& model, const std::string& key,
                                                               const SolutionPrompt& prompt) {
  namespace oa = tdrl_openai_client;
  auto config = oa::new_client_config(key);
  config.timeout = solution_call_timeout;
  config.max_retries = solution_call_openai_retries;
  auto client = oa::client_new(std::move(config));
  if (!client) return std::unexpected(client.error().text());

  auto params = oa::new_chat_request(model);
  params.temperature = solution_temperature;
  params.max_tokens = models::model_max_tokens(model);
  params = oa::with_json_schema(std::move(params), prompt.schema_name, prompt.schema);
  auto stream = oa::chat_completion_stream(
      *client, {oa::system_message(prompt.system_prompt), oa::user_message(prompt.user_prompt)}, params);
  if (!stream) return std::unexpected(fmt::format("OpenAI API error: {}", stream.error().text()));

  ChunkEmitter chunks(app, operation);
  while (auto item = stream->next()) {
    if (!*item) return std::unexpected(fmt::format("Streaming error: {}", item->error().text()));
    const auto& choices = (*item)->choices;
    if (!choices.empty() && choices.front().delta.content) chunks.delta(*choices.front().delta.content);
  }
  return chunks.take();
}

std::expected<std::string, std::string> stream_solution(desktop::AppHandle& app, std::string_view operation,
                                                        std::string_view provider, const std::string& model,
                                                        const std::string& key, const SolutionPrompt& prompt) {
  return provider == "claude" ? claude_stream_solution(app, operation, model, key, prompt)
                              : openai_stream_solution(app, operation, model, key, prompt);
}

}  // namespace tindrel::generation
