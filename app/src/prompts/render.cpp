#include "prompts/render.hpp"

#include <algorithm>
#include <limits>
#include <optional>

namespace tindrel::prompts {

namespace {

constexpr std::string_view open_braces = "{{";
constexpr std::string_view close_braces = "}}";

struct Fill {
  std::optional<std::string_view> value;  // none: leave the placeholder as it stands
  std::size_t missing_rank = std::numeric_limits<std::size_t>::max();
};

Fill fill_for(std::string_view name, std::span<const VariableDoc> variables, const VariableMap& values) {
  if (auto it = values.find(name); it != values.end()) return {it->second};
  for (std::size_t i = 0; i < variables.size(); ++i) {
    const auto& var = variables[i];
    if (var.name != name) continue;
    if (var.default_value) return {std::string_view(*var.default_value)};
    if (var.required) return {std::nullopt, i};
    // An optional variable without default is left alone, but a later declaration of the same
    // name may still carry a default.
  }
  return {};
}

}  // namespace

std::expected<std::string, PromptError> render_template(std::string_view content,
                                                        std::span<const VariableDoc> variables,
                                                        const VariableMap& values) {
  // Nothing longer than the longest known name can match, which keeps the scan linear even on
  // content full of unmatched braces.
  std::size_t longest = 0;
  for (const auto& [name, value] : values) longest = std::max(longest, name.size());
  for (const auto& var : variables) longest = std::max(longest, var.name.size());

  std::string out;
  out.reserve(content.size());
  std::size_t first_missing = std::numeric_limits<std::size_t>::max();
  std::size_t copied = 0;  // content before this index is already in `out`
  std::size_t close = 0;   // position of the next "}}" at or after the name start
  std::size_t pos = content.find(open_braces);
  while (pos != std::string_view::npos) {
    const std::size_t name_start = pos + open_braces.size();
    if (close < name_start || close == std::string_view::npos) {
      close = content.find(close_braces, name_start);
      if (close == std::string_view::npos) break;
    }
    if (close - name_start <= longest) {
      const auto name = content.substr(name_start, close - name_start);
      const Fill fill = fill_for(name, variables, values);
      if (fill.value) {
        out.append(content, copied, pos - copied);
        out.append(*fill.value);
        copied = close + close_braces.size();
        pos = content.find(open_braces, copied);
        continue;
      }
      first_missing = std::min(first_missing, fill.missing_rank);
    }
    pos = content.find(open_braces, pos + 1);
  }
  if (first_missing < variables.size())
    return std::unexpected(PromptError::missing_variable(variables[first_missing].name));
  out.append(content, copied);
  return out;
}

VariableMap extraction_prompt_vars(std::string_view language, std::string_view schema) {
  return {{"language", std::string(language)}, {"schema", std::string(schema)}};
}

VariableMap coding_prompt_vars(std::string_view language, std::string_view programming_language) {
  return {{"language", std::string(language)}, {"programming_language", std::string(programming_language)}};
}

VariableMap design_prompt_vars(std::string_view language, std::string_view level) {
  return {{"language", std::string(language)},
          {"level", std::string(level)},
          {"level_instructions", std::string(level_instructions(level))}};
}

}  // namespace tindrel::prompts
