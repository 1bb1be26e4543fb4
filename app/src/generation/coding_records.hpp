/*
 * Pairs plain, comparable structs with Record specializations that tie JSON keys to their members.
 * The nested complexity record is described separately and reached through its member in the
 * solution.
 */
#pragma once
// A coding answer: the solution code, its complexity and three lists of short texts. Read from
// the model's answer text and from the `previousSolution` argument by the same rules.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/reader.hpp"

namespace tindrel::generation {

struct ComplexityAnalysis {
  std::string time;
  std::string time_explanation;
  std::string space;
  std::string space_explanation;
  bool operator==(const ComplexityAnalysis&) const = default;
};

// Code and complexity are listed as required, the three lists as defaulted, so a new member needs
// an entry in the field table as well as here.
struct CodingSolution {
  std::string code;
  ComplexityAnalysis complexity;
  std::vector<std::string> edge_cases;
  std::vector<std::string> assumptions;
  std::vector<std::string> explanation;
  bool operator==(const CodingSolution&) const = default;
};

// Two entries for two sources: raw answer text, and a JSON value that is already parsed. Both
// report failure as a string.
std::expected<CodingSolution, std::string> parse_coding_solution(std::string_view text);
std::expected<CodingSolution, std::string> coding_solution_from_value(const nlohmann::json& value);

}  // namespace tindrel::generation

// Stands outside the generation namespace because a specialization must be declared in a namespace
// enclosing its template.
template <>
struct tindrel::core::json::Record<tindrel::generation::ComplexityAnalysis> {
  using T = tindrel::generation::ComplexityAnalysis;
  static constexpr std::string_view name = "ComplexityAnalysis";
  static constexpr auto fields = std::make_tuple(
      required("time", &T::time), required("time_explanation", &T::time_explanation), required("space", &T::space),
      required("space_explanation", &T::space_explanation));
};

template <>
struct tindrel::core::json::Record<tindrel::generation::CodingSolution> {
  using T = tindrel::generation::CodingSolution;
  static constexpr std::string_view name = "CodingSolution";
  // The strings are the JSON keys and the pointers their targets; renaming a member leaves the
  // accepted JSON unchanged, renaming a key does not.
  static constexpr auto fields = std::make_tuple(
      required("code", &T::code), required("complexity", &T::complexity), defaulted("edge_cases", &T::edge_cases),
      defaulted("assumptions", &T::assumptions), defaulted("explanation", &T::explanation));
};
