/*
 * Picks the answer template for a mode and verbosity, takes it from the built-in cache and fills
 * its system text with the values of that mode. Load and render failures both come back as plain
 * strings.
 */
#include "prompts/solution_prompt.hpp"

#include <fmt/format.h>

#include "prompts/render.hpp"

namespace tindrel::prompts {

// Unknown verbosities fall back to the mode's standard template, and so does one that only the
// other mode knows: "clean" in system design gives DesignGenerate, "concise" in coding gives
// CodingGenerate.
TemplateId solution_template(core::Mode mode, std::string_view verbosity) {
  if (mode == core::Mode::SystemDesign) {
    if (verbosity == "concise") return TemplateId::DesignGenerateConcise;
    if (verbosity == "explanatory") return TemplateId::DesignGenerateExplanatory;
    return TemplateId::DesignGenerate;
  }
  if (verbosity == "explanatory") return TemplateId::CodingGenerateExplanatory;
  if (verbosity == "clean") return TemplateId::CodingGenerateClean;
  return TemplateId::CodingGenerate;
}

std::expected<std::string, std::string> render_solution_prompt(core::Mode mode, std::string_view language,
                                                               std::string_view programming_language,
                                                               std::string_view design_level,
                                                               std::string_view verbosity) {
  const bool design = mode == core::Mode::SystemDesign;
  auto loaded = builtin_template(solution_template(mode, verbosity));
  if (!loaded) return std::unexpected(loaded.error());
  const PromptTemplate& t = **loaded;
  // The value set must follow the same mode as the template, or a required placeholder could stay
  // unfilled and fail the render.
  const auto values = design ? design_prompt_vars(language, design_level)
                             : coding_prompt_vars(language, programming_language);
  auto rendered = render_template(t.system.content, t.meta.variables, values);
  if (!rendered) {
    return std::unexpected(fmt::format("Failed to render {} prompt: {}", design ? "design" : "coding",
                                       rendered.error().message()));
  }
  return std::move(*rendered);
}

}  // namespace tindrel::prompts
