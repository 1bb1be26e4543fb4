/*
 * Builds the replies to the catalogue commands: the model listing and the successor of a retired
 * id. The forms taking a catalogue do the work; those without one pass in models_config(), whose
 * first call loads the catalogue.
 */
#include "models/commands.hpp"

#include <nlohmann/json.hpp>

#include "models/config.hpp"
#include "models/queries.hpp"

namespace tindrel::models {

core::Outcome get_models_config(const ModelsConfig& config) {
  nlohmann::ordered_json models = nlohmann::ordered_json::array();
  for (const auto& m : config.models) {
    nlohmann::ordered_json info;
    info["id"] = m.id;
    info["provider"] = m.provider;
    info["display_name"] = m.display_name;
    info["description"] = m.description;
    // Missing tags go out as an explicit null, so the key is there in each entry.
    info["tags"] = m.tags ? nlohmann::ordered_json(*m.tags) : nlohmann::ordered_json(nullptr);
    info["icons"] = m.icons;
    models.push_back(std::move(info));
  }
  nlohmann::ordered_json reply;
  reply["models"] = std::move(models);
  reply["default_model"] = default_model_id(config);
  reply["valid_model_ids"] = catalogue_model_ids(config);
  return core::reply_json(reply);
}

core::Outcome migrate_model(const ModelsConfig& config, const std::string& model_id) {
  auto migrated = migrated_model_id(config, model_id);
  // A null reply covers both an id still offered and one with no known successor.
  return migrated ? core::reply_text(*migrated) : core::reply_null();
}

core::Outcome get_models_config() { return get_models_config(models_config()); }
core::Outcome migrate_model(const std::string& model_id) { return migrate_model(models_config(), model_id); }

}  // namespace tindrel::models
