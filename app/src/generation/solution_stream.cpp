#include "generation/solution_stream.hpp"

#include <fmt/format.h>

#include "generation/provider_stream.hpp"

namespace tindrel::generation {

std::expected<std::string, std::string> stream_solution(desktop::AppHandle& app, std::string_view operation,
                                                        models::Provider provider, const std::string& model,
                                                        const std::string& key, const SolutionPrompt& prompt,
                                                        std::size_t max_answer_bytes) {
  const std::string event = fmt::format("{}:chunk", operation);
  // Called after the piece is appended; a lost event never stops the call.
  const PieceCallback emit_chunk = [&](std::string_view piece) {
    (void)app.emit(event, nlohmann::json{{"content", std::string(piece)}});
  };
  if (provider == models::Provider::Claude) {
    return claude_stream_solution(key, model, prompt.system_prompt, prompt.user_prompt, prompt.schema, emit_chunk,
                                  max_answer_bytes);
  }
  return openai_stream_solution(key, model, prompt.system_prompt, prompt.user_prompt, prompt.schema_name, prompt.schema,
                                emit_chunk, max_answer_bytes);
}

}  // namespace tindrel::generation
