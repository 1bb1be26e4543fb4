/*
 * Maps template ids to embedded resource paths and hands out parsed templates from a cache with
 * one slot per id. The first request for an id loads and parses its text under a once flag. Later
 * requests, from other threads too, share the stored result, whether template or error.
 */
#include "prompts/builtin.hpp"

#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "core/embedded_resources.hpp"

namespace tindrel::prompts {

namespace {

// Indexed by the numeric value of TemplateId, so the order must match the enum: CodingGenerate is
// 8 and picks "coding/generate.toml".
constexpr std::array<std::string_view, builtin_template_count> paths = {
    "coding/extract_image.toml",
    "design/extract_image.toml",
    "coding/extract_text.toml",
    "design/extract_text.toml",
    "coding/debug_extract_image.toml",
    "coding/debug_extract_text.toml",
    "design/enhance_extract_image.toml",
    "design/enhance_extract_text.toml",
    "coding/generate.toml",
    "coding/generate_explanatory.toml",
    "coding/generate_clean.toml",
    "design/generate.toml",
    "design/generate_concise.toml",
    "design/generate_explanatory.toml",
    "coding/debug.toml",
    "design/enhance.toml",
};

struct Slot {
  std::once_flag once;
  std::optional<std::expected<PromptTemplate, std::string>> parsed;
};

std::expected<PromptTemplate, std::string> load(std::string_view path) {
  const auto text = resources::find(fmt::format("prompts/{}", path));
  auto parsed = text ? parse_prompt_template(*text)
                     : std::unexpected(PromptError::parse_error("template is not embedded in this build"));
  if (!parsed) return std::unexpected(fmt::format("Failed to parse {}: {}", path, parsed.error().diagnostic()));
  return std::move(*parsed);
}

}  // namespace

std::string_view template_path(TemplateId id) { return paths[static_cast<std::size_t>(id)]; }

std::array<TemplateId, builtin_template_count> all_template_ids() {
  std::array<TemplateId, builtin_template_count> ids{};
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<TemplateId>(i);
  return ids;
}

std::expected<const PromptTemplate*, std::string> builtin_template(TemplateId id) {
  static std::array<Slot, builtin_template_count> slots;
  auto& slot = slots[static_cast<std::size_t>(id)];
  // If load throws, the flag stays unset and the next call tries again; a returned error is kept
  // for good.
  std::call_once(slot.once, [&] { slot.parsed = load(template_path(id)); });
  if (!*slot.parsed) return std::unexpected(slot.parsed->error());
  // Unwraps the optional, then the expected; the pointer targets static storage, so callers may
  // hold on to it.
  return &**slot.parsed;
}

}  // namespace tindrel::prompts
