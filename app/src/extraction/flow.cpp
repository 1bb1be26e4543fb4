/*
 * Carries an extraction command from model choice to serialized record. run_extraction_command
 * picks the model and its provider's key, starts the warm-up, and leaves the limits and requests
 * to extract_with_fallback. Each step that fails ends the command with its own error text, so
 * later steps can rely on the earlier ones.
 */
#include "extraction/flow.hpp"

#include <fmt/format.h>

#include "core/log.hpp"
#include "credentials/key_resolution.hpp"
#include "extraction/extraction_rate_limit.hpp"
#include "models/config.hpp"
#include "models/provider.hpp"
#include "providers/fallback.hpp"
#include "providers/warmup.hpp"

namespace tindrel::extraction {
namespace {

std::expected<std::string, std::string> key_of_provider(std::string_view model) {
  // Every provider other than Claude gets the OpenAI key.
  return models::provider_of(model) == models::Provider::Claude ? credentials::resolve_claude_key_sync()
                                                                : credentials::resolve_openai_key_sync();
}

}  // namespace

std::string extraction_model(const models::SmartDefaults& defaults, ExtractionKind kind, std::string_view mode) {
  switch (kind) {
    case ExtractionKind::Problem:
      // The match is exact and case-sensitive; "System-Design" would take the coding chain.
      if (mode == "system-design")
        return defaults.design_extraction ? defaults.design_extraction->primary : defaults.system_design_mode.primary;
      if (defaults.coding_extraction) return defaults.coding_extraction->primary;
      if (defaults.extraction) return defaults.extraction->primary;
      return defaults.coding_mode.primary;
    case ExtractionKind::DebugContext: return defaults.coding_mode.primary;
    case ExtractionKind::DesignEnhancement: return defaults.system_design_mode.primary;
  }
  // Reached only when `kind` is none of the three cases above.
  return defaults.coding_mode.primary;
}

template <class Record>
std::expected<Record, std::string> extract_with_fallback(std::string_view key, ExtractionSource source,
                                                         std::string_view model, std::string_view language,
                                                         std::string_view mode) {
  const KindSpec& spec = kind_spec(RecordKind<Record>::kind);
  // The size is checked before the rate limit, so an oversized paste does not use up the interval.
  // It counts bytes, not characters: 51,200 bytes pass, 51,201 are refused.
  if (source.input == ExtractionInput::Text && source.content.size() > kMaxPastedTextBytes)
    return std::unexpected(fmt::format(fmt::runtime(spec.text_too_large), source.content.size(), kMaxPastedTextBytes));
  if (auto allowed = check_extraction_rate_limit(); !allowed) return std::unexpected(std::move(allowed.error()));

  providers::FallbackNotes notes;
  // The callback captures by reference, so it may run only while this call is active.
  notes.falling_back = [&](std::string_view fallback, const std::string& error) {
    core::log::target("tindrel_app_lib::extraction")
        .warn("{}", fmt::format(fmt::runtime(spec.fallback_warning), model, error, fallback));
  };
  // Model and key arrive as arguments because the fallback may need others than the first request
  // did. The rate limit was passed once above, so a repetition is not counted as a new request.
  return providers::with_fallback(model, key, notes, [&](std::string_view call_model, std::string_view call_key) {
    return request_extraction<Record>(call_key, source, call_model, language, mode);
  });
}

template <class Record>
core::Outcome run_extraction_command(ExtractionSource source, std::string_view user_model, std::string_view language,
                                     std::string_view mode) {
  const std::string model = extraction_model(models::models_config().defaults, RecordKind<Record>::kind, mode);
  // The key belongs to the extraction model's provider, not the user's. Without one the command
  // ends before the warm-up and the rate limit.
  auto key = key_of_provider(model);
  if (!key) return core::fail(std::move(key.error()));
  providers::spawn_connection_warmup(model, user_model);
  auto record = extract_with_fallback<Record>(*key, source, model, language, mode);
  if (!record) return core::fail(std::move(record.error()));
  return RecordKind<Record>::serialize(*record);
}

// The empty second argument turns the header's extern declarations into definitions. A new record
// type needs a line in both places, or its callers fail to link.
TDRL_EXTRACTION_FLOW(ProblemExtraction, )
TDRL_EXTRACTION_FLOW(DebugExtraction, )
TDRL_EXTRACTION_FLOW(DesignEnhanceExtraction, )

}  // namespace tindrel::extraction
