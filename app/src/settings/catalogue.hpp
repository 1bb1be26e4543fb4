#pragma once
// What the settings need of the model catalogue.
#include <string>
#include <vector>

namespace tindrel::settings {

// The default model of the coding mode.
std::string default_model_id();

// The id of every catalogue model, in catalogue order.
std::vector<std::string> catalogue_model_ids();

}  // namespace tindrel::settings
