#include "demo/library_steps.hpp"

#include <fmt/format.h>

#include "models/config.hpp"

namespace tindrel::demo {
namespace {

std::unexpected<std::string> not_built(std::string_view what) {
  return std::unexpected(fmt::format("{} is not available in this build yet", what));
}

}  // namespace

std::shared_ptr<const AnswerSteps> library_steps() {
  auto steps = std::make_shared<AnswerSteps>();
  steps->system_prompt = [](const TaskInput&) -> std::expected<std::string, std::string> {
    return not_built("The prompt renderer");
  };
  steps->user_prompt = [](const TaskInput&) { return std::string(); };
  steps->model_call = [](const TaskInput&, const std::string&,
                         const std::string&) -> std::expected<generation::TimedResponse, std::string> {
    return not_built("The streaming model call");
  };
  steps->parse = [](const TaskInput&, const std::string&) -> std::expected<nlohmann::ordered_json, std::string> {
    return not_built("The answer reader");
  };
  return steps;
}

DefaultModels catalogue_default_models() {
  const models::ModelsConfig& config = models::models_config();
  return {config.defaults.coding_mode.primary, config.defaults.system_design_mode.primary};
}

}  // namespace tindrel::demo
