#pragma once
// Which provider serves a model: its id alone decides.
#include <string_view>

namespace tindrel::models {

enum class Provider { OpenAI, Claude };

// Claude for ids beginning "claude-" (case-sensitive), OpenAI for every other id.
constexpr Provider provider_of(std::string_view model_id) {
  return model_id.starts_with("claude-") ? Provider::Claude : Provider::OpenAI;
}

// "claude" or "openai", as the logs name them.
constexpr std::string_view provider_name(Provider provider) {
  return provider == Provider::Claude ? "claude" : "openai";
}

}  // namespace tindrel::models
