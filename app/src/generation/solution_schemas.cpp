/*
 * Loads the answer schemas from resources embedded in the program and hands out copies that a
 * caller may change or move from freely.
 */
#include "generation/solution_schemas.hpp"

#include <fmt/format.h>

#include "core/embedded_resources.hpp"
#include "core/json/value_text.hpp"

namespace tindrel::generation {
namespace {

using Schema = std::expected<nlohmann::ordered_json, std::string>;

Schema parse_document(std::string_view file) {
  auto text = resources::find(fmt::format("schemas/{}", file));
  if (text) {
    // A missing resource and malformed JSON both fall through to the same error below.
    if (auto value = core::json::parse_ordered_value(*text)) return std::move(*value);
  }
  return std::unexpected(fmt::format("Failed to parse {} schema", file));
}

}  // namespace

Schema coding_solution_schema() {
  // Initialized once, even with concurrent first calls. A failure is kept too, so later calls
  // return the same error without parsing again.
  static const Schema value = parse_document("coding_solution.json");
  return value;
}

Schema coding_solution_clean_schema() {
  static const Schema value = parse_document("coding_solution_clean.json");
  return value;
}

Schema system_design_solution_schema() {
  static const Schema value = parse_document("system_design_solution.json");
  return value;
}

}  // namespace tindrel::generation
