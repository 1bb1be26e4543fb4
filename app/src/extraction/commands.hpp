#pragma once
// Extraction commands: a screenshot or pasted text becomes a problem record.
#include <string>

#include "core/outcome.hpp"
#include "desktop/app.hpp"

namespace tindrel::extraction {
core::Outcome extract_problem(desktop::AppHandle& app, const std::string& image_data, const std::string& model,
                              const std::string& language, const std::string& mode);
core::Outcome extract_problem_from_text(desktop::AppHandle& app, const std::string& text, const std::string& model,
                                        const std::string& language, const std::string& mode);
core::Outcome extract_debug(desktop::AppHandle& app, const std::string& image_data, const std::string& model,
                            const std::string& language);
core::Outcome extract_debug_from_text(desktop::AppHandle& app, const std::string& text, const std::string& model,
                                      const std::string& language);
core::Outcome extract_design_enhance(desktop::AppHandle& app, const std::string& image_data, const std::string& model,
                                     const std::string& language);
core::Outcome extract_design_enhance_from_text(desktop::AppHandle& app, const std::string& text,
                                               const std::string& model, const std::string& language);
}  // namespace tindrel::extraction
