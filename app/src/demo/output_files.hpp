#pragma once
// The answer files and the mode folders' manifest.json, written whole in the pretty layout
// the front end's demo mode reads.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tindrel::demo {

struct GeneratedWith {
  std::string date;
  std::string model;
};

struct DemoIndexEntry {
  std::string id;
  std::string file;
  std::string title;
  std::string description;
  std::string verbosity;
  std::optional<std::string> level;
};

struct DemoIndex {
  GeneratedWith generated_with;
  std::vector<DemoIndexEntry> demos;
};

nlohmann::ordered_json to_ordered_json(const DemoIndex& index);

// Two-space pretty JSON, minimal escapes, UTF-8 unchanged, no final line feed.
std::expected<std::string, std::string> serialize_pretty(const nlohmann::ordered_json& value);

// Creates or truncates folder/file_name; never creates the folder.
std::expected<void, std::string> write_json_file(const std::filesystem::path& folder, std::string_view file_name,
                                                 const nlohmann::ordered_json& value);
std::expected<void, std::string> write_json_file(const std::filesystem::path& folder, std::string_view file_name,
                                                 const DemoIndex& index);

std::expected<void, std::string> write_manifest(const std::filesystem::path& folder, const DemoIndex& index);

}  // namespace tindrel::demo
