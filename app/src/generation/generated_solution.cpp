/*
 * Converts answers between JSON and typed records in both directions. Reading goes through the
 * shared field tables, so text and ready values follow the same rules; writing first builds an
 * ordered object with the type tag and then dumps it.
 */
#include "generation/generated_solution.hpp"

#include "core/json/writer.hpp"

namespace tindrel::generation {

std::expected<CodingSolution, std::string> parse_coding_solution(std::string_view text) {
  return core::json::read_text<CodingSolution>(text);
}

std::expected<CodingSolution, std::string> coding_solution_from_value(const nlohmann::json& value) {
  return core::json::read_value<CodingSolution>(value);
}

std::expected<SystemDesignSolution, std::string> parse_system_design_solution(std::string_view text) {
  return core::json::read_text<SystemDesignSolution>(text);
}

std::expected<SystemDesignSolution, std::string> system_design_solution_from_value(const nlohmann::json& value) {
  return core::json::read_value<SystemDesignSolution>(value);
}

nlohmann::ordered_json generated_solution_json(const GeneratedSolution& solution) {
  // An ordered object keeps insertion order, so the tag set before the fields stays the first key.
  auto out = nlohmann::ordered_json::object();
  if (const auto* coding = std::get_if<CodingSolution>(&solution)) {
    out["type"] = "coding";
    core::json::append_fields(*coding, out);
  } else {
    // With two alternatives in the variant, not being a coding answer means this one; a third
    // alternative would make the std::get below throw.
    out["type"] = "system_design";
    core::json::append_fields(std::get<SystemDesignSolution>(solution), out);
  }
  return out;
}

std::string serialize_generated_solution(const GeneratedSolution& solution) {
  return core::json::dump(generated_solution_json(solution));
}

std::string serialize_generated_solution(GeneratedSolution&& solution) {
  // The JSON value owns its strings, so the record can be destroyed in the inner scope before the
  // text is written. The caller's object is left moved-from.
  auto json = generated_solution_json(solution);
  { [[maybe_unused]] const GeneratedSolution gone = std::move(solution); }
  return core::json::dump(json);
}

}  // namespace tindrel::generation
