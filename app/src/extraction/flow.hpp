#pragma once
// The road of one extraction command: the catalogue's extraction model (never the user's),
// that provider's key, a warm-up towards the user's provider, the pasted-text limit, the
// shared rate limit, one request and at most one repetition with the model's fallback.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "core/outcome.hpp"
#include "extraction/request.hpp"
#include "models/catalogue.hpp"

namespace tindrel::extraction {

inline constexpr std::size_t kMaxPastedTextBytes = 51'200;

// Design problems: design_extraction, else system_design_mode; other problems: coding_extraction,
// else extraction, else coding_mode; debug: coding_mode; design enhancement: system_design_mode.
std::string extraction_model(const models::SmartDefaults& defaults, ExtractionKind kind, std::string_view mode);

// Steps after the key: text limit, rate limit, first request, fallback.
template <class Record>
std::expected<Record, std::string> extract_with_fallback(std::string_view key, ExtractionSource source,
                                                         std::string_view model, std::string_view language,
                                                         std::string_view mode);

// The whole command; the reply is the record's JSON.
template <class Record>
core::Outcome run_extraction_command(ExtractionSource source, std::string_view user_model, std::string_view language,
                                     std::string_view mode);

#define TDRL_EXTRACTION_FLOW(R, EXTERN)                                                                         \
  EXTERN template std::expected<R, std::string> extract_with_fallback<R>(                                       \
      std::string_view, ExtractionSource, std::string_view, std::string_view, std::string_view);                \
  EXTERN template core::Outcome run_extraction_command<R>(ExtractionSource, std::string_view, std::string_view, \
                                                          std::string_view);
TDRL_EXTRACTION_FLOW(ProblemExtraction, extern)
TDRL_EXTRACTION_FLOW(DebugExtraction, extern)
TDRL_EXTRACTION_FLOW(DesignEnhanceExtraction, extern)

}  // namespace tindrel::extraction
