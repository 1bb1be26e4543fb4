/*
 * Carries one extraction from its source to a typed record. A shared, untyped part checks the key
 * and screenshot, builds the prompts and obtains the answer text; a thin template then parses that
 * text through RecordKind. The table of kinds supplies the schema and the wordings, so both parts
 * find what differs by kind through kind_spec. Each step hands its error on as a string and stops
 * the request.
 */
#include "extraction/request.hpp"

#include <optional>

#include <fmt/format.h>

#include "extraction/data_url.hpp"
#include "extraction/schemas.hpp"
#include "models/provider.hpp"
#include "providers/calls.hpp"

namespace tindrel::extraction {
namespace {

using credentials::Provider;

constexpr std::string_view kProblemTooLarge = "Clipboard text too large ({} bytes). Maximum allowed: {} bytes (50KB)";
constexpr std::string_view kFollowUpTooLarge = "Text too large ({} bytes). Maximum allowed: {} bytes (50KB)";

// kind_spec uses the enumerator's value as the index, so the rows must stand in the order of
// ExtractionKind: DebugContext is 1 and finds the second row. A new kind needs its row at the
// matching place.
const KindSpec kKinds[] = {
    {ExtractionKind::Problem, "problem_extraction", "", &problem_extraction_schema,
     "Failed to parse extraction result: {}. Content: {}",
     "Primary extraction model '{}' failed ({}), falling back to '{}'", kProblemTooLarge},
    {ExtractionKind::DebugContext, "debug_extraction", DEBUG_EXTRACTION_SCHEMA_TEXT, &debug_extraction_schema,
     "Failed to parse debug extraction result: {}. Content: {}",
     "Primary debug extraction model '{}' failed ({}), falling back to '{}'", kFollowUpTooLarge},
    {ExtractionKind::DesignEnhancement, "design_enhance_extraction", DESIGN_ENHANCE_EXTRACTION_SCHEMA_TEXT,
     &design_enhance_extraction_schema, "Failed to parse design enhance extraction result: {}. Content: {}",
     "Primary design enhance extraction model '{}' failed ({}), falling back to '{}'", kFollowUpTooLarge},
};

// Turns the input tag into the optional that the prompt assembly branches on. Empty content of a
// text source stays a present value.
std::optional<std::string_view> pasted_text(const ExtractionSource& source) {
  if (source.input == ExtractionInput::Text) return source.content;
  return std::nullopt;
}

// The checked screenshot, if any.
std::expected<std::optional<CheckedDataUrl>, std::string> decode_screenshot(const ExtractionSource& source) {
  // Success with an empty inner optional means there was nothing to decode, which callers must
  // tell apart from an error.
  if (source.input != ExtractionInput::Screenshot) return std::optional<CheckedDataUrl>();
  auto image = check_data_url(source.content);
  if (!image) return std::unexpected(std::move(image.error()));
  return std::optional<CheckedDataUrl>(std::move(*image));
}

// The answer text of one request; the provider follows from the model id.
std::expected<std::string, std::string> extraction_answer(std::string_view key, ExtractionKind kind,
                                                          ExtractionSource source, std::string_view model,
                                                          std::string_view language, std::string_view mode) {
  const Provider provider = models::provider_of(model);
  // The key form is checked before the screenshot is decoded, so a malformed key ends the call
  // without that work.
  if (auto ok = providers::check_key_format(provider, key); !ok) return std::unexpected(std::move(ok.error()));
  auto image = decode_screenshot(source);
  if (!image) return std::unexpected(std::move(image.error()));
  const KindSpec& spec = kind_spec(kind);
  auto prompts = assemble_extraction_prompts(provider, kind, mode, language, spec.schema_text, pasted_text(source));
  if (!prompts) return std::unexpected(std::move(prompts.error()));

  // The schema is a fresh copy for this call, and the prompt strings are moved in, so `prompts`
  // must not be read after this point.
  providers::SchemaCall call{std::string(model),       std::move(prompts->system),
                             std::move(prompts->user), std::string(spec.schema_name),
                             spec.schema_copy(),       std::nullopt};
  // The outer expected was checked above; this tests the inner optional, which is filled for
  // screenshots only.
  if (*image) call.picture = providers::Picture{(*image)->base64, (*image)->media_type};
  return providers::complete_answer(provider, key, call);
}

}  // namespace

const KindSpec& kind_spec(ExtractionKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

// The body lives here rather than in the header, so only the record types instantiated at the end
// can be linked against. Another record type needs a RecordKind specialization, a table row, and
// both the extern declaration and the instantiation.
template <class Record>
std::expected<Record, std::string> request_extraction(std::string_view key, ExtractionSource source,
                                                      std::string_view model, std::string_view language,
                                                      std::string_view mode) {
  constexpr ExtractionKind kind = RecordKind<Record>::kind;
  auto answer = extraction_answer(key, kind, source, model, language, mode);
  if (!answer) return std::unexpected(std::move(answer.error()));
  // The whole text is the record: no fence or surrounding prose is cut away.
  auto record = RecordKind<Record>::parse(*answer);
  // The pattern comes from the table at run time, hence fmt::runtime, which gives up the
  // compile-time check. The row's placeholders must therefore fit these two arguments in this
  // order: the reader's message, then the entire answer.
  if (!record)
    return std::unexpected(fmt::format(fmt::runtime(kind_spec(kind).parse_failure), record.error(), *answer));
  return std::move(*record);
}

// These three match the extern templates of the header; without them callers would compile but
// fail to link.
template std::expected<ProblemExtraction, std::string> request_extraction<ProblemExtraction>(
    std::string_view, ExtractionSource, std::string_view, std::string_view, std::string_view);
template std::expected<DebugExtraction, std::string> request_extraction<DebugExtraction>(
    std::string_view, ExtractionSource, std::string_view, std::string_view, std::string_view);
template std::expected<DesignEnhanceExtraction, std::string> request_extraction<DesignEnhanceExtraction>(
    std::string_view, ExtractionSource, std::string_view, std::string_view, std::string_view);

}  // namespace tindrel::extraction
