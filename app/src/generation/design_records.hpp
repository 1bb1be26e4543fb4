/*
 * Defines the value types of a system-design answer and the tables that tie each member to its
 * JSON key. The two functions declared here turn text or an already parsed value into the top
 * record, and the same tables serve when the record is written back. A member added to a struct
 * therefore needs an entry in its table as well, or it takes no part in either direction. Nested
 * records have tables of their own, which the reader reaches through the list members.
 */
#pragma once
// A system-design answer with its deep dives, reliability entries and evolution steps. Read from
// the model's answer text and from the `previousSolution` argument by the same rules.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/reader.hpp"

namespace tindrel::generation {

// One alternative weighed inside a deep dive. Its equality operator is needed by DeepDive, whose
// own defaulted comparison compares the options vector element by element and would not compile
// without it.
struct DeepDiveOption {
  std::string name;
  std::string description;
  std::string tradeoff;
  bool operator==(const DeepDiveOption&) const = default;
};

struct DeepDive {
  std::string title;
  std::string bottleneck;
  std::vector<DeepDiveOption> options;
  // Plain text like its neighbours: nothing in these types ties it to the name of an entry in
  // options.
  std::string chosen;
  std::string residual_risk;
  bool operator==(const DeepDive&) const = default;
};

struct ReliabilityOp {
  std::string component;
  std::string sli;
  std::string slo;
  std::string mitigation;
  bool operator==(const ReliabilityOp&) const = default;
};

struct EvolutionStep {
  std::string inflection_point;
  std::string current_limitation;
  std::string evolution;
  bool operator==(const EvolutionStep&) const = default;
};

// The top record. Equality runs member by member, so two answers with the same list entries in a
// different order compare unequal.
struct SystemDesignSolution {
  std::string id;
  std::string title;
  std::string problem_statement;
  std::vector<std::string> functional_requirements;
  std::vector<std::string> non_functional_requirements;
  std::vector<std::string> out_of_scope;
  std::vector<std::string> capacity_estimation;
  std::vector<std::string> assumptions;
  std::string data_model;
  std::string api_design;
  std::string high_level_diagram;
  std::vector<std::string> architecture_walkthrough;
  std::vector<DeepDive> deep_dives;
  std::string detailed_diagram;
  std::vector<ReliabilityOp> reliability_operations;
  std::vector<EvolutionStep> evolution_scaling;
  bool operator==(const SystemDesignSolution&) const = default;
};

// Both give either a complete record or an error text. The first takes the model's answer as text,
// the second a value that has already been parsed.
std::expected<SystemDesignSolution, std::string> parse_system_design_solution(std::string_view text);
std::expected<SystemDesignSolution, std::string> system_design_solution_from_value(const nlohmann::json& value);

}  // namespace tindrel::generation

// The specializations stand outside the generation namespace because a template may be specialized
// only from a namespace that encloses it. They must be visible before Record is first used with
// these types, so code that reads or writes them has to include this header.
template <>
struct tindrel::core::json::Record<tindrel::generation::DeepDiveOption> {
  using T = tindrel::generation::DeepDiveOption;
  static constexpr std::string_view name = "DeepDiveOption";
  // The T:: prefix matters for the first entry: inside this struct, a bare name would mean the
  // string constant above, not the option's member.
  static constexpr auto fields = std::make_tuple(required("name", &T::name), required("description", &T::description),
                                                 required("tradeoff", &T::tradeoff));
};

template <>
struct tindrel::core::json::Record<tindrel::generation::DeepDive> {
  using T = tindrel::generation::DeepDive;
  static constexpr std::string_view name = "DeepDive";
  // The key is a literal of its own, so renaming a member leaves the JSON key as it was, while
  // changing the literal changes the accepted and written format.
  static constexpr auto fields = std::make_tuple(required("title", &T::title), required("bottleneck", &T::bottleneck),
                                                 defaulted("options", &T::options), required("chosen", &T::chosen),
                                                 required("residual_risk", &T::residual_risk));
};

template <>
struct tindrel::core::json::Record<tindrel::generation::ReliabilityOp> {
  using T = tindrel::generation::ReliabilityOp;
  static constexpr std::string_view name = "ReliabilityOp";
  static constexpr auto fields = std::make_tuple(required("component", &T::component), required("sli", &T::sli),
                                                 required("slo", &T::slo), required("mitigation", &T::mitigation));
};

template <>
struct tindrel::core::json::Record<tindrel::generation::EvolutionStep> {
  using T = tindrel::generation::EvolutionStep;
  static constexpr std::string_view name = "EvolutionStep";
  static constexpr auto fields = std::make_tuple(required("inflection_point", &T::inflection_point),
                                                 required("current_limitation", &T::current_limitation),
                                                 required("evolution", &T::evolution));
};

template <>
struct tindrel::core::json::Record<tindrel::generation::SystemDesignSolution> {
  using T = tindrel::generation::SystemDesignSolution;
  static constexpr std::string_view name = "SystemDesignSolution";
  // The text members are marked required and the list members defaulted, the same split as in
  // DeepDive. A new member should be placed on the side that matches how an answer without it is
  // to be treated.
  static constexpr auto fields = std::make_tuple(
      required("id", &T::id), required("title", &T::title), required("problem_statement", &T::problem_statement),
      defaulted("functional_requirements", &T::functional_requirements),
      defaulted("non_functional_requirements", &T::non_functional_requirements),
      defaulted("out_of_scope", &T::out_of_scope), defaulted("capacity_estimation", &T::capacity_estimation),
      defaulted("assumptions", &T::assumptions), required("data_model", &T::data_model),
      required("api_design", &T::api_design), required("high_level_diagram", &T::high_level_diagram),
      defaulted("architecture_walkthrough", &T::architecture_walkthrough), defaulted("deep_dives", &T::deep_dives),
      required("detailed_diagram", &T::detailed_diagram),
      defaulted("reliability_operations", &T::reliability_operations),
      defaulted("evolution_scaling", &T::evolution_scaling));
};
