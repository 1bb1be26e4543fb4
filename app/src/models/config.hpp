#pragma once
// The one catalogue of the process: `models.yaml` when it is found and valid, else the built-in
// copy. Built on first use, on whichever thread asks, then read-only.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "models/catalogue.hpp"

namespace tindrel::models {

// The catalogue text carried in the program (the same bytes as app/models.yaml).
std::string_view builtin_models_yaml();

// Candidates: beside the executable, then ../Resources beside it, then the package folder.
std::filesystem::path find_models_yaml(const std::optional<std::filesystem::path>& executable,
                                       const std::filesystem::path& package_dir);

// Reads and validates the catalogue at a chosen path. Logs nothing.
std::expected<ModelsConfig, std::string> load_models_config_from(const std::filesystem::path& path);

// Finds, reads and validates `models.yaml` for the running program. Logs nothing.
std::expected<ModelsConfig, std::string> load_models_config();

// The loaded catalogue, or (after logging why) the built-in copy.
ModelsConfig config_or_builtin(std::expected<ModelsConfig, std::string> loaded);
ModelsConfig init_models_config();

// MODELS_CONFIG.
const ModelsConfig& models_config();

}  // namespace tindrel::models
