#pragma once
// The system and user texts of an extraction request, from the built-in extraction template of
// its kind, input and mode.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "credentials/key_store.hpp"
#include "prompts/builtin.hpp"

namespace tindrel::extraction {

enum class ExtractionKind { Problem, DebugContext, DesignEnhancement };
enum class ExtractionInput { Screenshot, Text };

struct ExtractionPrompts {
  std::string system;
  std::string user;
};

// Problems take the design template only when `mode` is exactly "system-design".
prompts::TemplateId extraction_template(ExtractionKind kind, ExtractionInput input, std::string_view mode);

// The user text for a template without a user section; it never holds the pasted text.
std::string_view default_extraction_instruction(credentials::Provider provider, ExtractionKind kind,
                                                ExtractionInput input);

// `schema_text` is the kind's one-line schema notation (empty for problems); `pasted_text` is
// given for text requests and absent for screenshots.
std::expected<ExtractionPrompts, std::string> assemble_extraction_prompts(credentials::Provider provider,
                                                                          ExtractionKind kind, std::string_view mode,
                                                                          std::string_view language,
                                                                          std::string_view schema_text,
                                                                          std::optional<std::string_view> pasted_text);

}  // namespace tindrel::extraction
