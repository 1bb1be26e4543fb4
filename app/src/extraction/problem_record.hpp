/*
 * Holds the problem record, its examples and test cases, and the field tables that map their
 * members to JSON keys. The same table serves reading and writing, so a renamed key affects the
 * model's answers, the command argument and the reply at once. Change these shared types with the
 * debug context in mind.
 */
#pragma once
// The extracted problem: read from a model's answer text or from a command argument, written
// as the reply. Example and TestCase are shared with the debug context.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/reader.hpp"

namespace tindrel::extraction {

struct Example {
  std::string input;
  std::string output;
  // No value means no explanation was given, which is not equal to an empty one.
  std::optional<std::string> explanation;
  bool operator==(const Example&) const = default;
};

// Unlike Example, it has no explanation, and its result key is `expected_output` rather than
// `output`.
struct TestCase {
  std::string input;
  std::string expected_output;
  bool operator==(const TestCase&) const = default;
};

struct ProblemExtraction {
  // Starts as false, so a record built without setting it does not claim a problem.
  bool problem_found = false;
  std::string title;
  std::string description;
  std::vector<std::string> constraints;
  std::vector<Example> examples;
  std::vector<TestCase> test_cases;
  std::vector<std::string> missing_info;
  std::vector<std::string> inferred_parts;
  bool operator==(const ProblemExtraction&) const = default;
};

// The whole text is one JSON value with only white space around it.
std::expected<ProblemExtraction, std::string> parse_problem_extraction(std::string_view text);
// Takes JSON that is already parsed, such as a command argument, and so skips the text step.
std::expected<ProblemExtraction, std::string> problem_extraction_from_value(const nlohmann::json& value);
// ordered_json keeps keys in insertion order, where nlohmann::json would sort them by name.
nlohmann::ordered_json problem_extraction_json(const ProblemExtraction& record);
std::string serialize_problem_extraction(const ProblemExtraction& record);

}  // namespace tindrel::extraction

template <>
struct tindrel::core::json::Record<tindrel::extraction::Example> {
  using T = tindrel::extraction::Example;
  static constexpr std::string_view name = "Example";
  // Only the explanation may be missing, and it is then left out when written.
  static constexpr auto fields = std::make_tuple(required("input", &T::input), required("output", &T::output),
                                                 optional("explanation", &T::explanation).omit_when_absent());
};

template <>
struct tindrel::core::json::Record<tindrel::extraction::TestCase> {
  using T = tindrel::extraction::TestCase;
  static constexpr std::string_view name = "TestCase";
  // Both texts are required; a test case without its expected output is refused.
  static constexpr auto fields = std::make_tuple(required("input", &T::input),
                                                 required("expected_output", &T::expected_output));
};

template <>
struct tindrel::core::json::Record<tindrel::extraction::ProblemExtraction> {
  using T = tindrel::extraction::ProblemExtraction;
  static constexpr std::string_view name = "ProblemExtraction";
  // Title and description are required here, while the debug record lets both be missing. The
  // lists and problem_found may be left out. Keep the entries in member order, since position
  // carries meaning in the positional form.
  static constexpr auto fields = std::make_tuple(
      defaulted("problem_found", &T::problem_found), required("title", &T::title),
      required("description", &T::description), defaulted("constraints", &T::constraints),
      defaulted("examples", &T::examples), defaulted("test_cases", &T::test_cases),
      defaulted("missing_info", &T::missing_info), defaulted("inferred_parts", &T::inferred_parts));
};
