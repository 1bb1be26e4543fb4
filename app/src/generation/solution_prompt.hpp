#pragma once
// The system prompt of a first answer: the built-in template that mode and verbosity choose,
// rendered with the family's variables.
#include <expected>
#include <string>
#include <string_view>

#include "core/mode.hpp"
#include "prompts/builtin.hpp"

namespace tindrel::generation {

// "concise"/"explanatory" in design mode, "explanatory"/"clean" in coding mode; anything else
// is the mode's default template.
prompts::TemplateId solution_template(core::Mode mode, std::string_view verbosity);

std::expected<std::string, std::string> render_solution_prompt(core::Mode mode, std::string_view language,
                                                               std::string_view programming_language,
                                                               std::string_view design_level,
                                                               std::string_view verbosity);

}  // namespace tindrel::generation
