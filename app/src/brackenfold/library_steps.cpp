/*
 * Fills the table of functions that a demo task works through with the generation library's own
 * functions. A CodingProblem is first recast as the extraction record from which the library
 * builds its problem text. A model's answer goes through the parser of its mode and comes back as
 * one JSON form for both modes. Nothing here keeps state between calls, and the finished table is
 * handed out as const.
 */
#include "brackenfold/library_steps.hpp"

#include "extraction/problem_record.hpp"
#include "generation/generated_solution.hpp"
#include "generation/solution_prompt.hpp"
#include "generation/solution_schemas.hpp"
#include "generation/timed_stream.hpp"
#include "generation/user_prompts.hpp"
#include "models/config.hpp"

namespace tindrel::brackenfold {
namespace {

// The record is filled from the problem file, so problem_found is set directly. A problem without
// examples or test cases just leaves those lists empty.
extraction::ProblemExtraction problem_record(const CodingProblem& p) {
  extraction::ProblemExtraction r;
  r.problem_found = true;
  r.title = p.title;
  r.description = p.description;
  r.constraints = p.constraints;
  for (const auto& e : p.examples) r.examples.push_back({e.input, e.output, e.explanation});
  for (const auto& t : p.test_cases) r.test_cases.push_back({t.input, t.expected_output});
  return r;
}

// Any name other than the two coding ones selects the system-design schema.
nlohmann::ordered_json schema_named(std::string_view name) {
  auto schema = name == "coding_solution_clean" ? generation::coding_solution_clean_schema()
                : name == "coding_solution"     ? generation::coding_solution_schema()
                                                : generation::system_design_solution_schema();
  // The schemas are built into the program; one that does not read is a build fault.
  return schema ? std::move(*schema) : nlohmann::ordered_json::object();
}

// The two parsers return different types, so a template takes either; a parse error passes on with
// its text unchanged.
template <class Parsed>
std::expected<nlohmann::ordered_json, std::string> as_solution_json(Parsed parsed) {
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return generation::generated_solution_json(generation::GeneratedSolution{std::move(*parsed)});
}

}  // namespace

std::shared_ptr<const AnswerSteps> library_steps() {
  auto steps = std::make_shared<AnswerSteps>();
  steps->render_prompt = generation::render_solution_prompt;
  steps->format_problem = [](const CodingProblem& p) { return generation::format_problem_markdown(problem_record(p)); };
  steps->schema = schema_named;
  steps->timed_call = generation::stream_llm_timed;
  steps->parse = [](core::Mode mode, const std::string& text) -> std::expected<nlohmann::ordered_json, std::string> {
    if (mode == core::Mode::Coding) return as_solution_json(generation::parse_coding_solution(text));
    return as_solution_json(generation::parse_system_design_solution(text));
  };
  return steps;
}

DefaultModels catalogue_default_models() {
  const models::ModelsConfig& config = models::models_config();
  return {config.defaults.coding_mode.primary, config.defaults.system_design_mode.primary};
}

}  // namespace tindrel::brackenfold
