/*
 * Holds the steps around a streamed call: finding the key, running the call with a possible second
 * attempt on a fallback model, and wording a parse failure. The key found first is handed to the
 * streaming step, which passes it on for the primary call. Progress and fallback notices go to the
 * page as events named after the operation.
 */
#include "generation/solution_flow.hpp"

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/utf8_prefix.hpp"
#include "credentials/key_resolution.hpp"
#include "models/provider.hpp"
#include "providers/fallback.hpp"

namespace tindrel::generation {
namespace {

spdlog::logger& log() { return core::log::target("tindrel_app_lib::generation"); }

}  // namespace

std::expected<std::string, std::string> key_for_requested_model(const std::string& model) {
  // The resolver's error is dropped on purpose of wording: the user gets a message naming the
  // provider and the settings entry instead. A model of any provider other than Claude gets the
  // OpenAI message.
  if (auto key = credentials::key_for_model(model)) return std::move(*key);
  if (models::provider_of(model) == models::Provider::Claude) {
    return std::unexpected(
        fmt::format("Claude API key required for model '{}'. Add it in Settings \u2192 LLM \u2192 Claude API Key.",
                    core::echoed(model)));
  }
  return std::unexpected(
      fmt::format("OpenAI API key required for model '{}'. Add it in Settings \u2192 LLM \u2192 OpenAI API Key.",
                  core::echoed(model)));
}

std::expected<std::string, std::string> stream_with_fallback(desktop::AppHandle& app, std::string_view operation,
                                                             const std::string& model, const std::string& key,
                                                             const SolutionPrompt& prompt, FallbackPolicy policy) {
  // The callbacks capture this function's arguments and locals by reference, so they must not be
  // kept beyond this call.
  providers::FallbackNotes notes;
  // Without the policy flag these two notes stay unset, and an unusable fallback leaves no log
  // line from here.
  if (policy.log_unusable_fallback) {
    notes.no_fallback = [&] { log().warn("Primary model '{}' failed and no fallback configured", model); };
    notes.no_fallback_key = [&](models::Provider fallback_provider) {
      log().warn("Primary model '{}' failed and no API key for fallback provider '{}'; propagating error", model,
                 models::provider_name(fallback_provider));
    };
  }
  // Set whatever the policy says. The event result is discarded, so a page that misses the notice
  // does not stop the second attempt.
  notes.falling_back = [&](std::string_view fallback, const std::string& error) {
    log().warn("Primary model '{}' failed ({}), falling back to '{}'", model, error, fallback);
    (void)app.emit(
        fmt::format("{}:status", operation),
        nlohmann::ordered_json{
            {"phase", "fallback"}, {"model", std::string(fallback)}, {"primary_model", model}, {"error", error}});
  };
  // Runs once per attempt. The provider is worked out again from the model of that attempt, since
  // a fallback may belong to another provider and comes with its own key.
  return providers::with_fallback(model, key, notes, [&](std::string_view call_model, std::string_view call_key) {
    const std::string id(call_model);
    return stream_solution(app, operation, models::provider_of(id), id, std::string(call_key), prompt);
  });
}

std::string parse_failure(std::string_view what, std::string_view error, std::string_view answer) {
  return fmt::format("Failed to parse {}: {}. Content: {}", what, error, core::utf8_prefix_bytes(answer, 500));
}

}  // namespace tindrel::generation
