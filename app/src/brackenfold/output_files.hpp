/*
 * Declares the records of a mode folder's manifest, the field tables that map them to JSON, and
 * the functions that write them. A DemoIndex is one GeneratedWith header and a list of entries,
 * one for each answer file it names. The Record specialisations stand in this header because a
 * specialisation must be declared before the first use that would instantiate the template.
 */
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

#include "core/json/writer.hpp"

namespace tindrel::brackenfold {

// The demo run stores its start date and the model id of the phase here.
struct GeneratedWith {
  std::string date;
  std::string model;
};

// The fields beside the file name repeat what the name encodes, so a reader need not take it
// apart: id "a", verbosity "concise" and level "mid" go with "a.concise.mid.json".
struct DemoIndexEntry {
  std::string id;
  std::string file;
  std::string title;
  std::string description;
  std::string verbosity;
  // Empty for coding answers; in lower case for system-design ones, as in the file name.
  std::optional<std::string> level;
};

struct DemoIndex {
  GeneratedWith generated_with;
  std::vector<DemoIndexEntry> demos;
};

// Two-space pretty JSON, minimal escapes, UTF-8 unchanged, no final line feed.
std::expected<std::string, std::string> serialize_pretty(const nlohmann::ordered_json& value);

// Replaces folder/file_name whole (a temporary file renamed over it); never creates the folder.
std::expected<void, std::string> write_json_file(const std::filesystem::path& folder, std::string_view file_name,
                                                 const nlohmann::ordered_json& value);
// Converts the index by its Record table, then writes it like any other value.
std::expected<void, std::string> write_json_file(const std::filesystem::path& folder, std::string_view file_name,
                                                 const DemoIndex& index);

std::expected<void, std::string> write_manifest(const std::filesystem::path& folder, const DemoIndex& index);

}  // namespace tindrel::brackenfold

template <>
struct tindrel::core::json::Record<tindrel::brackenfold::GeneratedWith> {
  using T = tindrel::brackenfold::GeneratedWith;
  static constexpr std::string_view name = "GeneratedWith";
  static constexpr auto fields = std::make_tuple(required("date", &T::date), required("model", &T::model));
};

template <>
struct tindrel::core::json::Record<tindrel::brackenfold::DemoIndexEntry> {
  using T = tindrel::brackenfold::DemoIndexEntry;
  static constexpr std::string_view name = "DemoIndexEntry";
  // These strings are the keys in the file, so renaming one changes the format. An entry without a
  // level has no "level" key at all, rather than a null.
  static constexpr auto fields = std::make_tuple(required("id", &T::id), required("file", &T::file),
                                                 required("title", &T::title), required("description", &T::description),
                                                 required("verbosity", &T::verbosity),
                                                 optional("level", &T::level).omit_when_absent());
};

template <>
struct tindrel::core::json::Record<tindrel::brackenfold::DemoIndex> {
  using T = tindrel::brackenfold::DemoIndex;
  static constexpr std::string_view name = "DemoIndex";
  static constexpr auto fields = std::make_tuple(required("generated_with", &T::generated_with),
                                                 required("demos", &T::demos));
};
