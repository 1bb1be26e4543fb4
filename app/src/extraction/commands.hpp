/*
 * Declares one pair of entry points per record type, one for image data and one for pasted text.
 * Both halves of a pair share one flow and differ in the input kind they pass on.
 */
#pragma once
// Extraction commands: a screenshot or pasted text becomes a problem record.
#include <string>

#include "core/outcome.hpp"

namespace tindrel::extraction {
// `model` is the user's choice and serves only the connection warm-up. The mode "system-design"
// picks the design models; other text takes the coding chain.
core::Outcome extract_problem(const std::string& image_data, const std::string& model, const std::string& language,
                              const std::string& mode);
core::Outcome extract_problem_from_text(const std::string& text, const std::string& model, const std::string& language,
                                        const std::string& mode);
core::Outcome extract_debug(const std::string& image_data, const std::string& model, const std::string& language);
core::Outcome extract_debug_from_text(const std::string& text, const std::string& model, const std::string& language);
core::Outcome extract_design_enhance(const std::string& image_data, const std::string& model,
                                     const std::string& language);
core::Outcome extract_design_enhance_from_text(const std::string& text, const std::string& model,
                                               const std::string& language);
}  // namespace tindrel::extraction
