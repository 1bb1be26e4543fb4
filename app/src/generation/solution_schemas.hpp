#pragma once
// The three built-in answer schemas (schemas/*.json), parsed once per process on first use,
// keys in document order; each call gives an independent copy.
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace tindrel::generation {

std::expected<nlohmann::ordered_json, std::string> coding_solution_schema();
std::expected<nlohmann::ordered_json, std::string> coding_solution_clean_schema();
std::expected<nlohmann::ordered_json, std::string> system_design_solution_schema();

}  // namespace tindrel::generation
