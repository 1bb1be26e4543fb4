#pragma once
// One streamed answer request to either provider under a solution schema. Every text delta is
// appended and then emitted at once as "<operation>:chunk" {content}; the whole text is returned.
#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/app.hpp"

namespace tindrel::generation {

inline constexpr std::chrono::seconds solution_call_timeout{180};
inline constexpr std::uint32_t solution_call_openai_retries = 2;
inline constexpr float solution_temperature = 0.7f;

// What the first call and its fallback share.
struct SolutionPrompt {
  std::string system_prompt;
  std::string user_prompt;
  nlohmann::ordered_json schema;
  std::string schema_name;  // sent to OpenAI only
};

// The JSON object cut out of the streamed text, or the call's error text.
std::expected<std::string, std::string> claude_stream_solution(desktop::AppHandle& app, std::string_view operation,
                                                               const std::string& model, const std::string& key,
                                                               const SolutionPrompt& prompt);
// The streamed text exactly as received, or the call's error text.
std::expected<std::string, std::string> openai_stream_solution(desktop::AppHandle& app, std::string_view operation,
                                                               const std::string& model, const std::string& key,
                                                               const SolutionPrompt& prompt);

// Picks the call by provider name ("claude" or "openai").
std::expected<std::string, std::string> stream_solution(desktop::AppHandle& app, std::string_view operation,
                                                        std::string_view provider, const std::string& model,
                                                        const std::string& key, const SolutionPrompt& prompt);

}  // namespace tindrel::generation
