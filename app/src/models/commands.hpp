#pragma once
// Model catalogue commands. The forms taking a catalogue answer from it instead of
// MODELS_CONFIG.
#include <string>

#include "core/outcome.hpp"
#include "models/catalogue.hpp"

namespace tindrel::models {
core::Outcome get_models_config();
core::Outcome migrate_model(const std::string& model_id);

core::Outcome get_models_config(const ModelsConfig& config);
core::Outcome migrate_model(const ModelsConfig& config, const std::string& model_id);
}  // namespace tindrel::models
