/*
 * Binds the design-enhancement record to the generic JSON reader and writer; parse failures come
 * back as the reader's error text.
 */
#include "extraction/design_enhance_record.hpp"

#include "core/json/writer.hpp"

namespace tindrel::extraction {

std::expected<DesignEnhanceExtraction, std::string> parse_design_enhance_extraction(std::string_view text) {
  return core::json::read_text<DesignEnhanceExtraction>(text);
}

std::string serialize_design_enhance_extraction(const DesignEnhanceExtraction& record) {
  return core::json::write_text(record);
}

}  // namespace tindrel::extraction
