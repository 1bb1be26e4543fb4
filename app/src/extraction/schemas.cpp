/*
 * Builds the JSON schemas for the three extraction kinds out of small helpers, one for each shape
 * of property. The builders describe the fields, `object` makes each of them required and closes
 * the object to others, and function-local statics keep the finished values. The exported getters
 * return those statics by value. Property order is kept, because the values are ordered_json.
 */
#include "extraction/schemas.hpp"

#include <initializer_list>
#include <string>
#include <utility>

namespace tindrel::extraction {
namespace {

using Json = nlohmann::ordered_json;
using Property = std::pair<const char*, Json>;

Json text(const char* description) { return Json{{"type", "string"}, {"description", description}}; }
// A field made with this may be null but may not be left out, since `object` lists it as required:
// an example without an explanation has to carry "explanation": null.
Json nullable_text(const char* description) {
  return Json{{"type", Json::array({"string", "null"})}, {"description", description}};
}
Json boolean(const char* description) { return Json{{"type", "boolean"}, {"description", description}}; }
// `items` is the schema of one element, taken by value so that a temporary can be moved into the
// result.
Json list(const char* description, Json items) {
  return Json{{"type", "array"}, {"description", description}, {"items", std::move(items)}};
}
Json texts(const char* description) { return list(description, Json{{"type", "string"}}); }

// Every property required, no others allowed.
Json object(std::initializer_list<Property> properties) {
  // Both start as explicit empty containers, so an empty property list would still give {} and []
  // rather than null.
  Json props = Json::object();
  Json required = Json::array();
  for (const auto& [key, schema] : properties) {
    // Elements of an initializer list are const, so the schema is copied here. Keys must be
    // distinct: a repeated one would overwrite its property yet appear twice in `required`.
    props[key] = schema;
    required.push_back(key);
  }
  // For test_case_item this gives the properties `input` and `expected_output`, `required` as
  // ["input", "expected_output"], and additionalProperties false. Nested objects get the same
  // strictness, since they are made by this helper too.
  return Json{{"type", "object"},
              {"properties", std::move(props)},
              {"required", std::move(required)},
              {"additionalProperties", false}};
}

// Shared by the problem and debug schemas, so a change here alters both.
Json test_case_item() { return object({{"input", text("Test input")}, {"expected_output", text("Expected output")}}); }

// The static is initialized on the first call, and the language makes concurrent first calls wait
// for that one initialization. The reference is const because later callers share the value.
const Json& problem_schema() {
  static const Json value = build_problem_extraction_schema();
  return value;
}
const Json& debug_schema() {
  static const Json value = build_debug_extraction_schema();
  return value;
}
const Json& design_enhance_schema() {
  static const Json value = build_design_enhance_extraction_schema();
  return value;
}

}  // namespace

// Title and description are plain strings here, not nullable, so an answer with `problem_found`
// false must still supply both, along with the lists. Only an example's explanation may be null.
Json build_problem_extraction_schema() {
  return object({
      {"problem_found",
       boolean("True if a SPECIFIC coding or system design problem was found in the input. False if the input "
               "contains no problem (e.g., desktop wallpaper, unrelated app, blank screen, menu, settings panel) or "
               "only a generic category label (e.g., 'System Design', 'Coding', 'Architecture') without naming a "
               "specific system or problem.")},
      {"title", text("The title or name of the coding problem")},
      {"description", text("Detailed description of the problem including requirements")},
      {"constraints", texts("List of constraints and limitations")},
      {"examples", list("Example inputs and outputs with optional explanations",
                        object({{"input", text("Example input")},
                                {"output", text("Expected output for the input")},
                                {"explanation", nullable_text("Optional explanation of the example")}}))},
      {"test_cases", list("Test cases for validation", test_case_item())},
      {"missing_info", texts("Information that was cut off, obscured, or missing from the source")},
      {"inferred_parts", texts("Content the model inferred because it was not explicitly visible")},
  });
}

// Has no `problem_found` flag: absent single texts are null, and absent lists are empty arrays,
// since the lists are not nullable. Names, order and nullability correspond to
// DEBUG_EXTRACTION_SCHEMA_TEXT, where `string?` stands for nullable_text; change the two together,
// or the prompt and the enforced schema will disagree.
Json build_debug_extraction_schema() {
  return object({
      {"title", nullable_text("The title or name of the coding problem (may be absent in debug context)")},
      {"description", nullable_text("Problem description (may be partial or absent)")},
      {"constraints", texts("List of constraints if visible")},
      {"examples",
       list("Example inputs and outputs if visible", object({{"input", text("Example input")},
                                                             {"output", text("Expected output")},
                                                             {"explanation", nullable_text("Optional explanation")}}))},
      {"test_cases", list("Test cases if visible", test_case_item())},
      {"user_code", nullable_text("The user's attempted solution code")},
      {"language", nullable_text("Programming language of the user's code")},
      {"error_messages", texts("Compiler or runtime error messages")},
      {"failing_tests", list("Test cases that failed with expected vs actual output",
                             object({{"input", text("Test input")},
                                     {"expected", text("Expected output")},
                                     {"actual", text("Actual output from user's code")},
                                     {"explanation", nullable_text("Why the test failed")}}))},
      {"stack_trace", nullable_text("Stack trace if visible")},
      {"context_notes", texts("IDE state, variable values, debugger info, etc.")},
      {"missing_info", texts("Information that was cut off, obscured, or missing from the source")},
      {"inferred_parts", texts("Content the model inferred because it was not explicitly visible")},
  });
}

// Corresponds field by field to DESIGN_ENHANCE_EXTRACTION_SCHEMA_TEXT, so an edit belongs in both.
// Within an unmet requirement only `suggested_fix` may be null; the other three texts must be
// strings.
Json build_design_enhance_extraction_schema() {
  return object({
      {"title", nullable_text("The title or name of the design problem (may be absent)")},
      {"description", nullable_text("Problem description (may be partial or absent)")},
      {"constraints", texts("Design constraints and requirements if visible")},
      {"current_diagram", nullable_text("The user's current diagram (ASCII art, Mermaid, etc.)")},
      {"diagram_format", nullable_text("Format of the diagram (ASCII, Mermaid, etc.)")},
      {"visible_components", texts("Component names visible in the diagram")},
      {"interviewer_feedback", texts("Interviewer feedback, critique, or concerns")},
      {"unmet_requirements", list("Requirements the current design fails to meet",
                                  object({{"requirement", text("The requirement")},
                                          {"current_state", text("How current design handles it")},
                                          {"expected_state", text("What is expected")},
                                          {"suggested_fix", nullable_text("Suggested improvement")}}))},
      {"discussion_notes", texts("Clarifying questions or discussion points")},
      {"new_requirements", texts("New requirements revealed during discussion")},
      {"missing_info", texts("Information that was cut off, obscured, or missing")},
      {"inferred_parts", texts("Content the model inferred that wasn't explicitly visible")},
  });
}

// The return by value makes the copy. These getters are also what the table of kinds points to as
// `schema_copy`, so their signatures must stay alike.
Json problem_extraction_schema() { return problem_schema(); }
Json debug_extraction_schema() { return debug_schema(); }
Json design_enhance_extraction_schema() { return design_enhance_schema(); }

}  // namespace tindrel::extraction
