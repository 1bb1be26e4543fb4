#pragma once
// The streamed answer call of the generation commands: the provider's streamed call, with
// every text delta emitted at once as "<operation>:chunk" {content}.
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/app.hpp"
#include "models/provider.hpp"
#include "providers/calls.hpp"

namespace tindrel::generation {

using providers::kMaxAnswerBytes;

// What the first call and its fallback share.
struct SolutionPrompt {
  std::string system_prompt;
  std::string user_prompt;
  nlohmann::ordered_json schema;
  std::string schema_name;  // sent to OpenAI only
};

// Claude: the JSON object cut out of the streamed text; OpenAI: the streamed text exactly as
// received. Or the call's error text.
std::expected<std::string, std::string> stream_solution(desktop::AppHandle& app, std::string_view operation,
                                                        models::Provider provider, const std::string& model,
                                                        const std::string& key, const SolutionPrompt& prompt,
                                                        std::size_t max_answer_bytes = kMaxAnswerBytes);

}  // namespace tindrel::generation
