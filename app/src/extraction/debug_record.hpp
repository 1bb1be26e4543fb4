/*
 * Holds the debug record, its failing tests and the field tables that tell the JSON reader and
 * writer how to treat each member. Example and TestCase come from the problem record, so a change
 * to their keys changes this format too. A new member needs a table entry as well, or it is
 * neither read nor written.
 */
#pragma once
// The debug context: the visible problem, the user's code, its errors and failing tests. Read
// from a model's answer text, written as the reply; never a command argument.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "extraction/problem_record.hpp"

namespace tindrel::extraction {

// The keys differ from TestCase's: `expected` here, `expected_output` there.
struct FailingTest {
  std::string input;
  std::string expected;
  std::string actual;
  std::optional<std::string> explanation;
  bool operator==(const FailingTest&) const = default;
};

struct DebugExtraction {
  // Absent and empty are different values: a title without a value does not equal one holding an
  // empty string.
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::vector<std::string> constraints;
  std::vector<Example> examples;
  std::vector<TestCase> test_cases;
  std::optional<std::string> user_code;
  std::optional<std::string> language;
  std::vector<std::string> error_messages;
  std::vector<FailingTest> failing_tests;
  std::optional<std::string> stack_trace;
  std::vector<std::string> context_notes;
  std::vector<std::string> missing_info;
  std::vector<std::string> inferred_parts;
  // Lists compare in order, so the same notes in another order make two records unequal.
  bool operator==(const DebugExtraction&) const = default;
};

std::expected<DebugExtraction, std::string> parse_debug_extraction(std::string_view text);
std::string serialize_debug_extraction(const DebugExtraction& record);

}  // namespace tindrel::extraction

// A specialisation has to be declared before anything instantiates it, so the table stands in the
// header with its type.
template <>
struct tindrel::core::json::Record<tindrel::extraction::FailingTest> {
  using T = tindrel::extraction::FailingTest;
  static constexpr std::string_view name = "FailingTest";
  static constexpr auto fields = std::make_tuple(required("input", &T::input), required("expected", &T::expected),
                                                 required("actual", &T::actual),
                                                 optional("explanation", &T::explanation).omit_when_absent());
};

// In the positional form only the code, its language and the stack trace must be present.
template <>
struct tindrel::core::json::Record<tindrel::extraction::DebugExtraction> {
  using T = tindrel::extraction::DebugExtraction;
  static constexpr std::string_view name = "DebugExtraction";
  // The order of entries gives the order of values in the positional form, so moving one changes
  // what such an input means.
  static constexpr auto fields = std::make_tuple(
      defaulted("title", &T::title), defaulted("description", &T::description),
      defaulted("constraints", &T::constraints), defaulted("examples", &T::examples),
      defaulted("test_cases", &T::test_cases), optional("user_code", &T::user_code), optional("language", &T::language),
      defaulted("error_messages", &T::error_messages), defaulted("failing_tests", &T::failing_tests),
      optional("stack_trace", &T::stack_trace), defaulted("context_notes", &T::context_notes),
      defaulted("missing_info", &T::missing_info), defaulted("inferred_parts", &T::inferred_parts));
};
