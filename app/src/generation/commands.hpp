#pragma once
// Generation commands: stream an answer into the page and return it typed.
#include <string>

#include <nlohmann/json.hpp>

#include "core/outcome.hpp"
#include "core/mode.hpp"
#include "desktop/app.hpp"

namespace tindrel::generation {
// Record arguments arrive as their JSON values until their typed readers exist.
core::Outcome generate_solution(desktop::AppHandle& app, const nlohmann::json& problem, core::Mode mode,
                                const std::string& model, const std::string& language,
                                const std::string& programming_language, const std::string& design_level,
                                const std::string& verbosity);
core::Outcome debug_solution(desktop::AppHandle& app, const nlohmann::json& previous_solution,
                             const nlohmann::json& new_problem, const std::string& model, const std::string& language,
                             const std::string& programming_language);
core::Outcome enhance_solution(desktop::AppHandle& app, const nlohmann::json& previous_solution,
                               const nlohmann::json& new_problem, const std::string& model,
                               const std::string& language, const std::string& design_level);
}  // namespace tindrel::generation
