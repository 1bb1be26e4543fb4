/*
 * Supplies the demo generator with its table of steps and its default model names. The prompt
 * steps call the prompts library, while the model call and the answer reader return an error text.
 */
#include "demo/library_steps.hpp"

#include <fmt/format.h>

#include "models/config.hpp"
#include "prompts/solution_prompt.hpp"
#include "prompts/user_prompts.hpp"

namespace tindrel::demo {
namespace {

// The returned unexpected converts to an expected of whichever value type, so steps with different
// results can share it.
std::unexpected<std::string> not_built(std::string_view what) {
  return std::unexpected(fmt::format("{} is not available in this build yet", what));
}

}  // namespace

// Each call fills a new table, then hands it out as const so that holders cannot swap a step.
std::shared_ptr<const AnswerSteps> library_steps() {
  auto steps = std::make_shared<AnswerSteps>();
  steps->render_prompt = prompts::render_solution_prompt;
  steps->format_problem = [](const CodingProblem& problem) { return prompts::format_problem_markdown(problem); };
  steps->schema = [](std::string_view) { return nlohmann::ordered_json::object(); };
  steps->timed_call = [](const std::string&, const std::string&, const std::string&, const std::string&,
                         const std::string&,
                         nlohmann::ordered_json) -> std::expected<generation::TimedResponse, std::string> {
    return not_built("The streaming model call");
  };
  steps->parse = [](core::Mode, const std::string&) -> std::expected<nlohmann::ordered_json, std::string> {
    return not_built("The answer reader");
  };
  return steps;
}

DefaultModels catalogue_default_models() {
  const models::ModelsConfig& config = models::models_config();
  return {config.defaults.coding_mode.primary, config.defaults.system_design_mode.primary};
}

}  // namespace tindrel::demo
