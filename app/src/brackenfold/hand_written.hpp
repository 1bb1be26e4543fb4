#pragma once
// The built-in demo set written by hand: one YAML source per answer file, read through the
// strict answer readers and turned into the files and manifests brackenfold would write for
// the same answers.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "brackenfold/output_files.hpp"
#include "brackenfold/problems.hpp"
#include "core/mode.hpp"

namespace tindrel::brackenfold {

// What the manifests name as the author of the hand-written set.
inline constexpr std::string_view hand_written_model = "hand-written";

struct DemoAnswer {
  std::string file;                 // "{id}.{verbosity}.json" or "{id}.{verbosity}.{level}.json"
  nlohmann::ordered_json solution;  // the `GeneratedSolution` object
};

struct DemoFolder {
  std::string name;                 // "coding" or "system-design"
  std::vector<DemoAnswer> answers;  // sorted by file name
  DemoIndex index;
};

// A YAML answer source as the `GeneratedSolution` JSON of the mode's record. Every scalar is
// a text; the JSON is read by the same strict reader as a model's answer.
std::expected<nlohmann::ordered_json, std::string> answer_from_source(core::Mode mode, std::string_view yaml_text);

// The sources under `sources_dir`/coding and `sources_dir`/system-design, named like the answer
// files with ".yaml" in place of ".json", matched to their problems by id.
std::expected<std::vector<DemoFolder>, std::string> build_demo_set(const DemoManifest& problems,
                                                                   const std::filesystem::path& sources_dir,
                                                                   std::string_view date);

}  // namespace tindrel::brackenfold
