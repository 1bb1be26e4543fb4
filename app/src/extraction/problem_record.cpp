/*
 * Binds the problem record to the generic JSON reader and writer. Text and already parsed values
 * go through the same Record table, and output comes as either a JSON value or finished text.
 */
#include "extraction/problem_record.hpp"

#include "core/json/writer.hpp"

namespace tindrel::extraction {

std::expected<ProblemExtraction, std::string> parse_problem_extraction(std::string_view text) {
  return core::json::read_text<ProblemExtraction>(text);
}

std::expected<ProblemExtraction, std::string> problem_extraction_from_value(const nlohmann::json& value) {
  return core::json::read_value<ProblemExtraction>(value);
}

nlohmann::ordered_json problem_extraction_json(const ProblemExtraction& record) { return core::json::write(record); }

std::string serialize_problem_extraction(const ProblemExtraction& record) { return core::json::write_text(record); }

}  // namespace tindrel::extraction
