#pragma once
// Builders for the records the prompt builder tests feed in.
#include <optional>
#include <string>
#include <vector>

namespace tindrel::prompts {

struct ExampleRecord {
  std::string input;
  std::string output;
  std::optional<std::string> explanation;
};
struct TestCaseRecord {
  std::string input;
  std::string expected_output;
};
struct ProblemRecord {
  std::string title;
  std::string description;
  std::vector<std::string> constraints;
  std::vector<ExampleRecord> examples;
  std::vector<TestCaseRecord> test_cases;
};
struct ComplexityRecord {
  std::string time;
  std::string space;
};
struct CodingRecord {
  std::string code;
  ComplexityRecord complexity;
};
struct DeepDiveRecord {
  std::string title;
  std::string bottleneck;
};
struct ReliabilityRecord {
  std::string component, sli, slo, mitigation;
};
struct EvolutionRecord {
  std::string inflection_point, current_limitation, evolution;
};
struct DesignRecord {
  std::string title, problem_statement;
  std::vector<std::string> functional_requirements, non_functional_requirements, out_of_scope, capacity_estimation;
  std::string data_model, api_design, high_level_diagram;
  std::vector<std::string> architecture_walkthrough;
  std::vector<DeepDiveRecord> deep_dives;
  std::string detailed_diagram;
  std::vector<ReliabilityRecord> reliability_operations;
  std::vector<EvolutionRecord> evolution_scaling;
};

inline ExampleRecord example(std::string in, std::string out, std::optional<std::string> why = std::nullopt) {
  return {std::move(in), std::move(out), std::move(why)};
}
inline TestCaseRecord test_case(std::string in, std::string expected) { return {std::move(in), std::move(expected)}; }
inline ProblemRecord problem_record(std::string title, std::string description, std::vector<std::string> constraints = {},
                                    std::vector<ExampleRecord> examples = {}, std::vector<TestCaseRecord> tests = {}) {
  return {std::move(title), std::move(description), std::move(constraints), std::move(examples), std::move(tests)};
}
inline CodingRecord coding_answer(std::string code, std::string time, std::string space) {
  return {std::move(code), {std::move(time), std::move(space)}};
}
inline DesignRecord design_answer() { return {}; }
inline void add_deep_dive(DesignRecord& d, std::string title, std::string bottleneck) {
  d.deep_dives.push_back({std::move(title), std::move(bottleneck)});
}
inline void add_reliability(DesignRecord& d, std::string c, std::string sli, std::string slo, std::string m) {
  d.reliability_operations.push_back({std::move(c), std::move(sli), std::move(slo), std::move(m)});
}
inline void add_evolution(DesignRecord& d, std::string at, std::string limit, std::string next) {
  d.evolution_scaling.push_back({std::move(at), std::move(limit), std::move(next)});
}

}  // namespace tindrel::prompts
