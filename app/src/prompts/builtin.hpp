#pragma once
// The 16 templates carried in the program, each parsed on first use and kept read-only.
#include <array>
#include <expected>
#include <string>
#include <string_view>

#include "prompts/template.hpp"

namespace tindrel::prompts {

enum class TemplateId {
  CodingExtractImage,
  DesignExtractImage,
  CodingExtractText,
  DesignExtractText,
  DebugExtractImage,
  DebugExtractText,
  EnhanceExtractImage,
  EnhanceExtractText,
  CodingGenerate,
  CodingGenerateExplanatory,
  CodingGenerateClean,
  DesignGenerate,
  DesignGenerateConcise,
  DesignGenerateExplanatory,
  CodingDebug,
  DesignEnhance,
};

inline constexpr std::size_t builtin_template_count = 16;

// Path below the prompts folder, e.g. "coding/generate.toml".
std::string_view template_path(TemplateId id);
std::array<TemplateId, builtin_template_count> all_template_ids();

// The parsed template, or "Failed to parse <path>: <diagnostic>" when the built-in text is
// broken (every call then fails the same way).
std::expected<const PromptTemplate*, std::string> builtin_template(TemplateId id);

}  // namespace tindrel::prompts
