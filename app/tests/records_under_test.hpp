#pragma once
// Small records for the prompt builder tests.
#include <optional>
#include <string>
#include <vector>

#include "extraction/problem_record.hpp"
#include "generation/coding_records.hpp"
#include "generation/design_records.hpp"

namespace tindrel::generation {

using ProblemRecord = extraction::ProblemExtraction;

inline extraction::Example example(std::string in, std::string out, std::optional<std::string> why = std::nullopt) {
  return {std::move(in), std::move(out), std::move(why)};
}
inline extraction::TestCase test_case(std::string in, std::string expected) {
  return {std::move(in), std::move(expected)};
}
inline ProblemRecord problem_record(std::string title, std::string description,
                                    std::vector<std::string> constraints = {},
                                    std::vector<extraction::Example> examples = {},
                                    std::vector<extraction::TestCase> tests = {}) {
  ProblemRecord p;
  p.problem_found = true;
  p.title = std::move(title);
  p.description = std::move(description);
  p.constraints = std::move(constraints);
  p.examples = std::move(examples);
  p.test_cases = std::move(tests);
  // Never part of the prompt.
  p.missing_info = {"not shown"};
  p.inferred_parts = {"not shown"};
  return p;
}
inline generation::CodingSolution coding_answer(std::string code, std::string time, std::string space) {
  generation::CodingSolution s;
  s.code = std::move(code);
  s.complexity.time = std::move(time);
  s.complexity.space = std::move(space);
  s.complexity.time_explanation = "not shown";
  s.complexity.space_explanation = "not shown";
  s.edge_cases = {"not shown"};
  s.assumptions = {"not shown"};
  s.explanation = {"not shown"};
  return s;
}
inline generation::SystemDesignSolution design_answer() {
  generation::SystemDesignSolution d;
  d.id = "not-shown";
  d.assumptions = {"not shown"};
  return d;
}
inline void add_deep_dive(generation::SystemDesignSolution& d, std::string title, std::string bottleneck) {
  generation::DeepDive dive;
  dive.title = std::move(title);
  dive.bottleneck = std::move(bottleneck);
  dive.options = {{"not shown", "not shown", "not shown"}};
  dive.chosen = "not shown";
  dive.residual_risk = "not shown";
  d.deep_dives.push_back(std::move(dive));
}
inline void add_reliability(generation::SystemDesignSolution& d, std::string c, std::string sli, std::string slo,
                            std::string m) {
  d.reliability_operations.push_back({std::move(c), std::move(sli), std::move(slo), std::move(m)});
}
inline void add_evolution(generation::SystemDesignSolution& d, std::string at, std::string limit, std::string next) {
  d.evolution_scaling.push_back({std::move(at), std::move(limit), std::move(next)});
}

}  // namespace tindrel::generation
