#include "generation/solution_flow.hpp"

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/utf8_prefix.hpp"
#include "credentials/key_resolution.hpp"
#include "models/queries.hpp"
#include "providers/fallback.hpp"
#include "providers/warmup.hpp"

namespace tindrel::generation {
namespace {

spdlog::logger& log() { return core::log::target("tindrel_app_lib::generation"); }

}  // namespace

std::expected<std::string, std::string> key_for_requested_model(const std::string& model) {
  if (auto key = credentials::key_for_model(model)) return std::move(*key);
  if (providers::provider_of(model) == "claude") {
    return std::unexpected(fmt::format(
        "Claude API key required for model '{}'. Add it in Settings \u2192 LLM \u2192 Claude API Key.", core::echoed(model)));
  }
  return std::unexpected(fmt::format(
      "OpenAI API key required for model '{}'. Add it in Settings \u2192 LLM \u2192 OpenAI API Key.", core::echoed(model)));
}

std::expected<std::string, std::string> stream_with_fallback(desktop::AppHandle& app, std::string_view operation,
                                                             const std::string& model, const std::string& key,
                                                             const SolutionPrompt& prompt, FallbackPolicy policy) {
  auto first = stream_solution(app, operation, providers::provider_of(model), model, key, prompt);
  if (first) return first;
  const std::string& error = first.error();
  if (!providers::is_fallback_eligible_error(error)) return first;

  const auto fallback_id = models::model_fallback(model);
  if (!fallback_id) {
    if (policy.log_unusable_fallback) log().warn("Primary model '{}' failed and no fallback configured", model);
    return first;
  }
  const std::string fallback(*fallback_id);
  const auto fallback_provider = providers::provider_of(fallback);
  const auto fallback_key = credentials::key_for_model(fallback);
  if (!fallback_key) {
    if (policy.log_unusable_fallback) {
      log().warn("Primary model '{}' failed and no API key for fallback provider '{}'; propagating error", model,
                 fallback_provider);
    }
    return first;
  }

  log().warn("Primary model '{}' failed ({}), falling back to '{}'", model, error, fallback);
  (void)app.emit(fmt::format("{}:status", operation),
                 nlohmann::ordered_json{{"phase", "fallback"}, {"model", fallback}, {"primary_model", model}, {"error", error}});
  return stream_solution(app, operation, fallback_provider, fallback, *fallback_key, prompt);
}

std::string parse_failure(std::string_view what, std::string_view error, std::string_view answer) {
  return fmt::format("Failed to parse {}: {}. Content: {}", what, error, core::utf8_prefix_bytes(answer, 500));
}

}  // namespace tindrel::generation
