#pragma once
// Settings commands.
#include <nlohmann/json.hpp>

#include "core/outcome.hpp"

namespace tindrel::settings {
core::Outcome read_settings();
core::Outcome persist_settings(const nlohmann::json& settings);
core::Outcome reset_to_defaults();
core::Outcome get_default_settings();
}  // namespace tindrel::settings
