/*
 * Checks a parsed catalogue and returns its problems as texts, an empty list meaning it passed. A
 * first pass over the models collects ids and providers; the default and fallback checks then look
 * names up in what it gathered.
 */
#include "models/validation.hpp"

#include <set>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

namespace tindrel::models {

std::vector<std::string> validate_models_config(const ModelsConfig& config) {
  std::vector<std::string> problems;
  if (config.schema_version != 1) {
    problems.push_back(fmt::format("Unsupported schema version {}. Expected version 1.", config.schema_version));
  }
  // No early return: with version 1 and an empty list, the two default models are reported missing
  // as well, three problems in all.
  if (config.models.empty()) problems.emplace_back("No models defined in models.yaml");

  // Where an id repeats, its last entry's provider counts.
  std::unordered_map<std::string_view, std::string_view> provider_of;
  // Holds views into config's strings, which outlive this call; the problem texts are copies.
  std::set<std::string_view> seen;
  for (const auto& m : config.models) {
    if (!seen.insert(m.id).second) problems.push_back(fmt::format("Duplicate model ID: {}", m.id));
    provider_of[m.id] = m.provider;
  }
  if (!seen.contains(config.defaults.coding_mode.primary)) {
    problems.push_back(fmt::format("Default coding mode primary model '{}' not found in models list",
                                   config.defaults.coding_mode.primary));
  }
  if (!seen.contains(config.defaults.system_design_mode.primary)) {
    problems.push_back(fmt::format("Default system design mode primary model '{}' not found in models list",
                                   config.defaults.system_design_mode.primary));
  }
  // Needs a second pass, since a fallback may name a model further down the list. A model with a
  // unique id that names itself is caught by the provider comparison.
  for (const auto& m : config.models) {
    if (!m.fallback) continue;
    auto it = provider_of.find(*m.fallback);
    if (it == provider_of.end()) {
      problems.push_back(
          fmt::format("Model '{}' has fallback '{}' which is not in the models list", m.id, *m.fallback));
    } else if (it->second == m.provider) {
      problems.push_back(
          fmt::format("Model '{}' has fallback '{}' from the same provider '{}' (must be cross-provider)", m.id,
                      *m.fallback, m.provider));
    }
  }
  return problems;
}

}  // namespace tindrel::models
