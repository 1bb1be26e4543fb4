#pragma once
// Read-only questions about the catalogue. Each has a form on a given catalogue and one on
// MODELS_CONFIG (which builds it on first use). Ids compare exactly.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/catalogue.hpp"

namespace tindrel::models {

std::optional<std::string_view> model_fallback(const ModelsConfig& config, std::string_view model_id);
std::uint32_t model_max_tokens(const ModelsConfig& config, std::string_view model_id);
std::string default_model_id(const ModelsConfig& config);
bool catalogue_has_model(const ModelsConfig& config, std::string_view model_id);
std::vector<std::string> catalogue_model_ids(const ModelsConfig& config);
// The successor of a retired id the catalogue does not offer.
std::optional<std::string> migrated_model_id(const ModelsConfig& config, std::string_view model_id);

std::optional<std::string_view> model_fallback(std::string_view model_id);
std::uint32_t model_max_tokens(std::string_view model_id);
std::string default_model_id();
bool catalogue_has_model(std::string_view model_id);
std::vector<std::string> catalogue_model_ids();
std::optional<std::string> migrated_model_id(std::string_view model_id);

}  // namespace tindrel::models
