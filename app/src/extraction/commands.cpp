/*
 * Runs the six extraction commands, each a thin wrapper that pairs a record type with an input
 * kind. The content is tagged as screenshot or pasted text and handed to run_extraction_command,
 * which makes the request and returns either the record's JSON or a failure. The record type
 * decides which kind of extraction runs.
 */
#include "extraction/commands.hpp"

#include "extraction/flow.hpp"

namespace tindrel::extraction {
namespace {

using S = const std::string&;

ExtractionSource screenshot(S image_data) { return {ExtractionInput::Screenshot, image_data}; }
ExtractionSource pasted(S text) { return {ExtractionInput::Text, text}; }

}  // namespace

core::Outcome extract_problem(S image_data, S model, S language, S mode) {
  return run_extraction_command<ProblemExtraction>(screenshot(image_data), model, language, mode);
}
core::Outcome extract_problem_from_text(S text, S model, S language, S mode) {
  return run_extraction_command<ProblemExtraction>(pasted(text), model, language, mode);
}
core::Outcome extract_debug(S image_data, S model, S language) {
  // The mode is empty because extraction_model looks at it only for the problem kind.
  return run_extraction_command<DebugExtraction>(screenshot(image_data), model, language, "");
}
core::Outcome extract_debug_from_text(S text, S model, S language) {
  return run_extraction_command<DebugExtraction>(pasted(text), model, language, "");
}
core::Outcome extract_design_enhance(S image_data, S model, S language) {
  return run_extraction_command<DesignEnhanceExtraction>(screenshot(image_data), model, language, "");
}
core::Outcome extract_design_enhance_from_text(S text, S model, S language) {
  return run_extraction_command<DesignEnhanceExtraction>(pasted(text), model, language, "");
}

}  // namespace tindrel::extraction
