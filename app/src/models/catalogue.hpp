#pragma once
// The model catalogue records and their reading from YAML text.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tindrel::models {

inline constexpr std::uint32_t kDefaultMaxTokens = 32123;

struct ModelCapabilities {
  bool vision = false;
  bool coding = false;
  bool system_design = false;
  bool fast = false;
};

struct DefaultPair {
  std::string primary;
  std::string fallback;  // kept, read by nothing
};

struct SmartDefaults {
  DefaultPair coding_mode;
  DefaultPair system_design_mode;
  std::optional<DefaultPair> coding_extraction;
  std::optional<DefaultPair> design_extraction;
  std::optional<DefaultPair> extraction;
};

struct ModelDefinition {
  std::string id;
  std::string provider;
  std::optional<std::string> fallback;
  std::uint32_t max_tokens = kDefaultMaxTokens;
  std::string display_name;
  std::string description;
  std::optional<std::string> tags;
  std::vector<std::string> icons;
  ModelCapabilities capabilities;
  std::string tier = "standard";
};

struct ModelsConfig {
  std::uint32_t schema_version = 0;
  SmartDefaults defaults;
  std::vector<ModelDefinition> models;
};

// One YAML document into a catalogue; the message names the failing key and position.
std::expected<ModelsConfig, std::string> parse_models_config(std::string_view text);

}  // namespace tindrel::models
