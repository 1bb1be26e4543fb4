#pragma once
// The steps the three generation commands share: the key of the user's model, the streamed
// call with one fallback attempt, and the wording of a parse failure.
#include <expected>
#include <string>
#include <string_view>

#include "desktop/app.hpp"
#include "generation/solution_stream.hpp"

namespace tindrel::generation {

// The key of the model's provider, or "Claude API key required for model '…'…" /
// "OpenAI API key required for model '…'…"; the resolver's own text is never shown.
std::expected<std::string, std::string> key_for_requested_model(const std::string& model);

struct FallbackPolicy {
  // generate_solution logs the missing fallback and the missing fallback key; follow-ups do not.
  bool log_unusable_fallback = false;
};

// The first call; after an eligible failure, once the catalogue's fallback of `model` (when it
// has one and its provider has a key), announced by "<operation>:status".
std::expected<std::string, std::string> stream_with_fallback(desktop::AppHandle& app, std::string_view operation,
                                                             const std::string& model, const std::string& key,
                                                             const SolutionPrompt& prompt, FallbackPolicy policy);

// "Failed to parse {what}: {error}. Content: {first 500 bytes of answer, whole characters}".
std::string parse_failure(std::string_view what, std::string_view error, std::string_view answer);

}  // namespace tindrel::generation
