/*
 * Answers lookups by scanning a catalogue's model list, and maps retired ids to successors through
 * a fixed table. The forms taking a catalogue hold the logic; those without one forward
 * models_config(). An unknown id is no error: it yields nothing, false or a default.
 */
#include "models/queries.hpp"

#include <algorithm>
#include <utility>

#include "models/config.hpp"

namespace tindrel::models {
namespace {

// Where an id repeats, the first entry wins. The pointer leads into config.models, so it is valid
// only while that vector is unchanged.
const ModelDefinition* first_entry(const ModelsConfig& config, std::string_view model_id) {
  auto it = std::find_if(config.models.begin(), config.models.end(),
                         [&](const ModelDefinition& m) { return m.id == model_id; });
  return it == config.models.end() ? nullptr : &*it;
}

// Pairs of retired id and replacement. The lookup takes a single step, so a replacement must not
// itself stand on the left; a chain would stop halfway.
constexpr std::pair<std::string_view, std::string_view> kRetiredModels[] = {
    {"gpt-4.1", "gpt-5.4"},
    {"gpt-4o", "gpt-5.4"},
    {"gpt-4o-mini", "gpt-4.1-nano"},
    {"gpt-5", "gpt-5.4"},
    {"gpt-5-mini", "gpt-4.1-nano"},
    {"gpt-5-nano", "gpt-4.1-nano"},
    {"claude-opus-4-20250514", "claude-opus-4-6"},
    {"claude-sonnet-4-20250514", "claude-sonnet-4-5"},
    {"claude-sonnet-3-5-20241022", "claude-sonnet-4-5"},
};

}  // namespace

// The view points into the catalogue's own string: the config passed in must outlive it.
std::optional<std::string_view> model_fallback(const ModelsConfig& config, std::string_view model_id) {
  const ModelDefinition* m = first_entry(config, model_id);
  if (!m || !m->fallback) return std::nullopt;
  return std::string_view(*m->fallback);
}

std::uint32_t model_max_tokens(const ModelsConfig& config, std::string_view model_id) {
  const ModelDefinition* m = first_entry(config, model_id);
  // An unknown id gets 32123, the value an entry also has when none is set.
  return m ? m->max_tokens : kDefaultMaxTokens;
}

std::string default_model_id(const ModelsConfig& config) { return config.defaults.coding_mode.primary; }

bool catalogue_has_model(const ModelsConfig& config, std::string_view model_id) {
  return first_entry(config, model_id) != nullptr;
}

std::vector<std::string> catalogue_model_ids(const ModelsConfig& config) {
  std::vector<std::string> ids;
  ids.reserve(config.models.size());
  for (const auto& m : config.models) ids.push_back(m.id);
  return ids;
}

std::optional<std::string> migrated_model_id(const ModelsConfig& config, std::string_view model_id) {
  // An offered id stays as it is even when the table lists it: "gpt-4o" becomes "gpt-5.4" only if
  // the catalogue has no "gpt-4o".
  if (catalogue_has_model(config, model_id)) return std::nullopt;
  for (const auto& [retired, replacement] : kRetiredModels) {
    if (retired == model_id) return std::string(replacement);
  }
  return std::nullopt;
}

std::optional<std::string_view> model_fallback(std::string_view model_id) {
  return model_fallback(models_config(), model_id);
}
std::uint32_t model_max_tokens(std::string_view model_id) { return model_max_tokens(models_config(), model_id); }
std::string default_model_id() { return default_model_id(models_config()); }
bool catalogue_has_model(std::string_view model_id) { return catalogue_has_model(models_config(), model_id); }
std::vector<std::string> catalogue_model_ids() { return catalogue_model_ids(models_config()); }
std::optional<std::string> migrated_model_id(std::string_view model_id) {
  return migrated_model_id(models_config(), model_id);
}

}  // namespace tindrel::models
