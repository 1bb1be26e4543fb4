#pragma once
// Model catalogue commands.
#include <string>

#include "core/outcome.hpp"

namespace tindrel::models {
core::Outcome get_models_config();
core::Outcome migrate_model(const std::string& model_id);
}  // namespace tindrel::models
