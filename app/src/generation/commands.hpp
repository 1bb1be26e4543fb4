/*
 * Declares the three generation commands, which share the app handle, the model name and the
 * answer language and report through core::Outcome. The first starts from an extracted problem
 * alone and takes the mode with the settings of both answer families. The other two take an
 * earlier typed answer beside the new problem, so the type of that answer fixes the family and no
 * mode is passed.
 */
#pragma once
// Generation commands: stream an answer into the page and return it typed.
#include <string>

#include "core/mode.hpp"
#include "core/outcome.hpp"
#include "desktop/app.hpp"
#include "extraction/problem_record.hpp"
#include "generation/coding_records.hpp"
#include "generation/design_records.hpp"

namespace tindrel::generation {
core::Outcome generate_solution(desktop::AppHandle& app, const extraction::ProblemExtraction& problem, core::Mode mode,
                                const std::string& model, const std::string& language,
                                const std::string& programming_language, const std::string& design_level,
                                const std::string& verbosity);
core::Outcome debug_solution(desktop::AppHandle& app, const CodingSolution& previous_solution,
                             const extraction::ProblemExtraction& new_problem, const std::string& model,
                             const std::string& language, const std::string& programming_language);
core::Outcome enhance_solution(desktop::AppHandle& app, const SystemDesignSolution& previous_solution,
                               const extraction::ProblemExtraction& new_problem, const std::string& model,
                               const std::string& language, const std::string& design_level);
}  // namespace tindrel::generation
