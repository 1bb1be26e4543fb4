/*
 * Connects a provider's streamed answer to the page by turning each text piece into an event, then
 * returns the provider's result unchanged.
 */
#include "generation/solution_stream.hpp"

#include <fmt/format.h>

namespace tindrel::generation {

std::expected<std::string, std::string> stream_solution(desktop::AppHandle& app, std::string_view operation,
                                                        models::Provider provider, const std::string& model,
                                                        const std::string& key, const SolutionPrompt& prompt,
                                                        std::size_t max_answer_bytes) {
  // Built once and captured by reference below, so the callback must not outlive this call. For
  // operation "debug" the name is "debug:chunk".
  const std::string event = fmt::format("{}:chunk", operation);
  // Called after the piece is appended; a lost event never stops the call.
  const providers::PieceCallback emit_chunk = [&](std::string_view piece) {
    (void)app.emit(event, nlohmann::json{{"content", std::string(piece)}});
  };
  // The prompt is const and stays intact, so a fallback attempt can send the same one.
  return providers::stream_answer(
      provider, key, {model, prompt.system_prompt, prompt.user_prompt, prompt.schema_name, prompt.schema, std::nullopt},
      emit_chunk, max_answer_bytes);
}

}  // namespace tindrel::generation
