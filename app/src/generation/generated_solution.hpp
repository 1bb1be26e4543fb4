#pragma once
// The reply of the generation commands: one object tagged by "type" ("coding" or
// "system_design"), the held record's keys beside the tag.
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "generation/coding_records.hpp"
#include "generation/design_records.hpp"

namespace tindrel::generation {

using GeneratedSolution = std::variant<CodingSolution, SystemDesignSolution>;

nlohmann::ordered_json generated_solution_json(const GeneratedSolution& solution);
std::string serialize_generated_solution(const GeneratedSolution& solution);
// The same, letting the record go once its JSON value is built: a long answer is then held at
// most twice while its text is written.
std::string serialize_generated_solution(GeneratedSolution&& solution);

}  // namespace tindrel::generation
