#pragma once
// Checks that a readable catalogue is usable; every problem is reported, in rule order.
#include <string>
#include <vector>

#include "models/catalogue.hpp"

namespace tindrel::models {
std::vector<std::string> validate_models_config(const ModelsConfig& config);
}  // namespace tindrel::models
