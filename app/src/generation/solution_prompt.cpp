/*
 * Picks a built-in template from mode and verbosity and fills in its variables to give the system
 * prompt. A failure to load passes on the loader's text, while a failure to render is worded here
 * with the family's name.
 */
#include "generation/solution_prompt.hpp"

#include <fmt/format.h>

#include "prompts/render.hpp"

namespace tindrel::generation {

// The match is exact and depends on the mode: "clean" in design mode and "concise" in coding mode
// both fall through to the default template, as does "Concise" with a capital.
prompts::TemplateId solution_template(core::Mode mode, std::string_view verbosity) {
  if (mode == core::Mode::SystemDesign) {
    if (verbosity == "concise") return prompts::TemplateId::DesignGenerateConcise;
    if (verbosity == "explanatory") return prompts::TemplateId::DesignGenerateExplanatory;
    return prompts::TemplateId::DesignGenerate;
  }
  if (verbosity == "explanatory") return prompts::TemplateId::CodingGenerateExplanatory;
  if (verbosity == "clean") return prompts::TemplateId::CodingGenerateClean;
  return prompts::TemplateId::CodingGenerate;
}

std::expected<std::string, std::string> render_solution_prompt(core::Mode mode, std::string_view language,
                                                               std::string_view programming_language,
                                                               std::string_view design_level,
                                                               std::string_view verbosity) {
  const bool design = mode == core::Mode::SystemDesign;
  auto loaded = prompts::builtin_template(solution_template(mode, verbosity));
  if (!loaded) return std::unexpected(loaded.error());
  // A reference to the loaded template, not a copy, so it must be treated as read-only.
  const prompts::PromptTemplate& t = **loaded;
  // One of the two settings goes unused: design mode ignores programming_language, and coding mode
  // ignores design_level.
  const auto values = design ? prompts::design_prompt_vars(language, design_level)
                             : prompts::coding_prompt_vars(language, programming_language);
  auto rendered = prompts::render_template(t.system.content, t.meta.variables, values);
  if (!rendered) {
    return std::unexpected(
        fmt::format("Failed to render {} prompt: {}", design ? "design" : "coding", rendered.error().message()));
  }
  return std::move(*rendered);
}

}  // namespace tindrel::generation
