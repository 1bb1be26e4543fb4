#pragma once
// One extraction request to a model's provider: key form, screenshot decoding, prompts, one
// schema-held request at temperature 0 (providers::complete_answer) and the reading of the
// whole answer text as the kind's record. The three kinds and two inputs are rows of tables,
// the provider a row of the providers' own. Nothing is logged, nothing retried here (the
// OpenAI client has its own retries).
#include <expected>
#include <string>
#include <string_view>

#include "credentials/key_store.hpp"
#include "extraction/debug_record.hpp"
#include "extraction/design_enhance_record.hpp"
#include "extraction/problem_record.hpp"
#include "extraction/prompts.hpp"

namespace tindrel::extraction {

// What differs between the three extraction kinds.
struct KindSpec {
  ExtractionKind kind;
  std::string_view schema_name;  // the OpenAI response format's name
  std::string_view schema_text;  // the prompts' `schema` variable
  nlohmann::ordered_json (*schema_copy)();
  std::string_view parse_failure;     // "{reader's message}. Content: {answer}"
  std::string_view fallback_warning;  // model, first failure, fallback model
  std::string_view text_too_large;    // byte count, limit
};

const KindSpec& kind_spec(ExtractionKind kind);

// The record type of each kind and its reader and writer.
template <class Record>
struct RecordKind;
template <>
struct RecordKind<ProblemExtraction> {
  static constexpr ExtractionKind kind = ExtractionKind::Problem;
  static auto parse(std::string_view t) { return parse_problem_extraction(t); }
  static std::string serialize(const ProblemExtraction& r) { return serialize_problem_extraction(r); }
};
template <>
struct RecordKind<DebugExtraction> {
  static constexpr ExtractionKind kind = ExtractionKind::DebugContext;
  static auto parse(std::string_view t) { return parse_debug_extraction(t); }
  static std::string serialize(const DebugExtraction& r) { return serialize_debug_extraction(r); }
};
template <>
struct RecordKind<DesignEnhanceExtraction> {
  static constexpr ExtractionKind kind = ExtractionKind::DesignEnhancement;
  static auto parse(std::string_view t) { return parse_design_enhance_extraction(t); }
  static std::string serialize(const DesignEnhanceExtraction& r) { return serialize_design_enhance_extraction(r); }
};

// The input of a call: a data URL (or bare Base64) for a screenshot, else the pasted text.
struct ExtractionSource {
  ExtractionInput input;
  std::string_view content;
};

// One request read as the kind's record.
template <class Record>
std::expected<Record, std::string> request_extraction(std::string_view key, ExtractionSource source,
                                                      std::string_view model, std::string_view language,
                                                      std::string_view mode);

extern template std::expected<ProblemExtraction, std::string> request_extraction<ProblemExtraction>(
    std::string_view, ExtractionSource, std::string_view, std::string_view, std::string_view);
extern template std::expected<DebugExtraction, std::string> request_extraction<DebugExtraction>(
    std::string_view, ExtractionSource, std::string_view, std::string_view, std::string_view);
extern template std::expected<DesignEnhanceExtraction, std::string> request_extraction<DesignEnhanceExtraction>(
    std::string_view, ExtractionSource, std::string_view, std::string_view, std::string_view);

}  // namespace tindrel::extraction
