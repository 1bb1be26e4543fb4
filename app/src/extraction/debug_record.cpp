/*
 * Binds the debug record to the generic JSON reader and writer, which work from its Record field
 * table.
 */
#include "extraction/debug_record.hpp"

#include "core/json/writer.hpp"

namespace tindrel::extraction {

std::expected<DebugExtraction, std::string> parse_debug_extraction(std::string_view text) {
  return core::json::read_text<DebugExtraction>(text);
}

std::string serialize_debug_extraction(const DebugExtraction& record) { return core::json::write_text(record); }

}  // namespace tindrel::extraction
