#pragma once
// Placeholder substitution ("{{name}}") and the value maps each template family is rendered with.
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "prompts/template.hpp"

namespace tindrel::prompts {

// Looked up by string_view while rendering, without building a key per placeholder.
struct VariableNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};
using VariableMap = std::unordered_map<std::string, std::string, VariableNameHash, std::equal_to<>>;

// Fills the placeholders of `content` in one pass over the content itself: a supplied value
// wins, then the declared default; an unfilled required placeholder fails with
// MissingVariable (the first such variable in declaration order). Inserted values are never
// scanned again, so text that itself looks like a placeholder arrives unchanged.
std::expected<std::string, PromptError> render_template(std::string_view content,
                                                        std::span<const VariableDoc> variables,
                                                        const VariableMap& values);

VariableMap extraction_prompt_vars(std::string_view language, std::string_view schema);
VariableMap coding_prompt_vars(std::string_view language, std::string_view programming_language);
// Adds `level_instructions`: the text of "Junior", "Senior" or "Staff" (exact bytes), else Mid.
VariableMap design_prompt_vars(std::string_view language, std::string_view level);

std::string_view level_instructions(std::string_view level);

}  // namespace tindrel::prompts
