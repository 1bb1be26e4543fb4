#include "models/commands.hpp"

namespace tindrel::models {
core::Outcome get_models_config() { return core::not_available("get_models_config"); }
core::Outcome migrate_model(const std::string&) { return core::not_available("migrate_model"); }
}  // namespace tindrel::models
