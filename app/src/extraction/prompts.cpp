/*
 * Turns an extraction request's kind, mode, language and optional pasted text into a system and a
 * user text. Whether pasted text is present settles the input, which then picks the template and,
 * if needed, the fallback instruction. Both template sections are rendered with one set of
 * variables. The first failure, in loading or in rendering, ends the assembly and comes back as a
 * string, so no half-filled result leaves it.
 */
#include "extraction/prompts.hpp"

#include <fmt/format.h>

#include "prompts/render.hpp"

namespace tindrel::extraction {

using prompts::TemplateId;

// `mode` is read for problems only; the other two kinds ignore it.
TemplateId extraction_template(ExtractionKind kind, ExtractionInput input, std::string_view mode) {
  const bool text = input == ExtractionInput::Text;
  switch (kind) {
    case ExtractionKind::Problem:
      if (mode == "system-design") return text ? TemplateId::DesignExtractText : TemplateId::DesignExtractImage;
      return text ? TemplateId::CodingExtractText : TemplateId::CodingExtractImage;
    case ExtractionKind::DebugContext: return text ? TemplateId::DebugExtractText : TemplateId::DebugExtractImage;
    case ExtractionKind::DesignEnhancement:
      return text ? TemplateId::EnhanceExtractText : TemplateId::EnhanceExtractImage;
  }
  // Reached only if `kind` holds a value outside its enumerators, since each named case returns.
  return TemplateId::CodingExtractImage;
}

std::string_view default_extraction_instruction(credentials::Provider provider, ExtractionKind kind,
                                                ExtractionInput input) {
  // Indexed by provider, kind, input. The middle rows must keep the enumerator order of
  // ExtractionKind, and the screenshot text comes first in each pair: Claude, DebugContext and
  // Text read texts[1][1][1], the debug text wording with the JSON demand.
  static constexpr std::string_view texts[2][3][2] = {
      {{"Extract the coding problem from this screenshot.", "Extract the coding problem from this text."},
       {"Extract the debug context from this screenshot.", "Extract the debug context from this text."},
       {"Extract the enhancement context from this screenshot.", "Extract the enhancement context from this text."}},
      {{"Extract the coding problem from this screenshot. Respond ONLY with valid JSON.",
        "Extract the coding problem from this text. Respond ONLY with valid JSON."},
       {"Extract the debug context from this screenshot. Respond ONLY with valid JSON.",
        "Extract the debug context from this text. Respond ONLY with valid JSON."},
       {"Extract the enhancement context from this screenshot. Respond ONLY with valid JSON.",
        "Extract the enhancement context from this text. Respond ONLY with valid JSON."}},
  };
  const std::size_t p = provider == credentials::Provider::Claude ? 1 : 0;
  return texts[p][static_cast<std::size_t>(kind)][input == ExtractionInput::Text ? 1 : 0];
}

std::expected<ExtractionPrompts, std::string> assemble_extraction_prompts(credentials::Provider provider,
                                                                          ExtractionKind kind, std::string_view mode,
                                                                          std::string_view language,
                                                                          std::string_view schema_text,
                                                                          std::optional<std::string_view> pasted_text) {
  // Presence decides, not length: an empty but given text still makes a text request.
  const auto input = pasted_text ? ExtractionInput::Text : ExtractionInput::Screenshot;
  auto loaded = prompts::builtin_template(extraction_template(kind, input, mode));
  if (!loaded) return std::unexpected(loaded.error());
  const prompts::PromptTemplate& t = **loaded;

  auto values = prompts::extraction_prompt_vars(language, schema_text);
  // Set only for text requests, so a template that uses `text` has no pasted value to show for a
  // screenshot.
  if (pasted_text) values.insert_or_assign("text", std::string(*pasted_text));

  auto system = prompts::render_template(t.system.content, t.meta.variables, values);
  if (!system) return std::unexpected(fmt::format("Failed to render system prompt: {}", system.error().message()));

  ExtractionPrompts result{std::move(*system), {}};
  if (t.user) {
    auto user = prompts::render_template(t.user->content, t.meta.variables, values);
    if (!user) return std::unexpected(fmt::format("Failed to render user prompt: {}", user.error().message()));
    result.user = std::move(*user);
  } else {
    result.user = std::string(default_extraction_instruction(provider, kind, input));
  }
  return result;
}

}  // namespace tindrel::extraction
