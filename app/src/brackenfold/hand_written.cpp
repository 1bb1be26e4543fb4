/*
 * Turns a folder of YAML sources per mode into answers and the index that lists them, all in
 * memory. Each file name supplies the problem id, verbosity and, for design, level; the id finds
 * the title and description in the problem list, and the file's text passes through the same
 * solution parser as JSON input. Errors travel back as text, and the first one ends the build, so
 * a caller gets the full set or nothing.
 */
#include "brackenfold/hand_written.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "brackenfold/text.hpp"
#include "core/json/writer.hpp"
#include "core/yaml/document.hpp"
#include "generation/generated_solution.hpp"

namespace tindrel::brackenfold {
namespace {

// Names are matched against these tables exactly, case included. The two modes differ in their
// first verbosity, so "clean" is refused for design and "concise" for coding.
constexpr std::array<std::string_view, 3> coding_verbosities{"clean", "normal", "explanatory"};
constexpr std::array<std::string_view, 3> design_verbosities{"concise", "normal", "explanatory"};
constexpr std::array<std::string_view, 4> levels{"junior", "mid", "senior", "staff"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& table, std::string_view value) {
  return std::find(table.begin(), table.end(), value) != table.end();
}

std::string at(const core::yaml::Node& node) {
  return fmt::format("line {} column {}", node.start.line, node.start.column);
}

// Converts recursively, and an error in a nested node ends the whole conversion. Scalars become
// JSON strings whatever they look like, so an unquoted 3 arrives as "3". Entries keep their source
// order because the object is an ordered one.
std::expected<nlohmann::ordered_json, std::string> to_json(const core::yaml::Node& node) {
  using core::yaml::Kind;
  if (node.kind == Kind::Scalar) return nlohmann::ordered_json(node.text);
  if (node.kind == Kind::Sequence) {
    auto out = nlohmann::ordered_json::array();
    for (const auto& item : node.items) {
      auto value = to_json(*item);
      if (!value) return value;
      out.push_back(std::move(*value));
    }
    return out;
  }
  // Whatever is neither a scalar nor a sequence is read as a mapping.
  auto out = nlohmann::ordered_json::object();
  for (const auto& [key, value] : node.entries) {
    if (key->kind != Kind::Scalar) return std::unexpected(fmt::format("a key must be a text at {}", at(*key)));
    // The JSON object could not hold the key twice, so the strict reader would never see it.
    if (out.contains(key->text)) return std::unexpected(fmt::format("duplicate field `{}` at {}", key->text, at(*key)));
    auto converted = to_json(*value);
    if (!converted) return converted;
    out[key->text] = std::move(*converted);
  }
  return out;
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(fmt::format("Failed to read {}", path.string()));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct SourceName {
  std::string id;
  std::string verbosity;
  std::string level;  // lower case; empty for coding
};

// Checks the shape of the name first and its words second, so the message tells a wrong pattern
// from an unknown verbosity or level. The parts are copied into strings and do not depend on
// `name` afterwards.
std::expected<SourceName, std::string> split_name(core::Mode mode, const std::string& name) {
  const bool coding = mode == core::Mode::Coding;
  const std::string_view pattern = coding ? "{id}.{verbosity}.yaml" : "{id}.{verbosity}.{level}.yaml";
  auto refuse = [&] { return std::unexpected(fmt::format("{}: expected a name of the form {}", name, pattern)); };
  if (!name.ends_with(".yaml")) return refuse();
  std::vector<std::string> parts;
  // Drops the five characters of ".yaml", then cuts at every dot: "two-sum.clean.yaml" gives
  // "two-sum" and "clean". An id containing a dot yields one part too many and is refused.
  std::string_view rest(name.data(), name.size() - 5);
  for (std::size_t dot; (dot = rest.find('.')) != std::string_view::npos; rest.remove_prefix(dot + 1)) {
    parts.emplace_back(rest.substr(0, dot));
  }
  parts.emplace_back(rest);
  if (parts.size() != (coding ? 2u : 3u) || parts[0].empty()) return refuse();
  SourceName out{parts[0], parts[1], coding ? "" : parts[2]};
  const bool known = coding ? one_of(coding_verbosities, out.verbosity)
                            : one_of(design_verbosities, out.verbosity) && one_of(levels, out.level);
  if (!known) return std::unexpected(fmt::format("{}: unknown verbosity or level", name));
  return out;
}

// The pointer leads into `problems` and holds only while that vector is alive and unchanged. With
// duplicate ids the first entry wins.
template <class Problem>
const Problem* find_problem(const std::vector<Problem>& problems, std::string_view id) {
  auto it = std::find_if(problems.begin(), problems.end(), [&](const Problem& p) { return p.id == id; });
  return it == problems.end() ? nullptr : &*it;
}

// Every directory entry must be a valid source for the mode; a stray file or subfolder fails the
// build instead of being skipped.
std::expected<DemoFolder, std::string> build_folder(core::Mode mode, const DemoManifest& problems,
                                                    const std::filesystem::path& dir, std::string_view date) {
  const bool coding = mode == core::Mode::Coding;
  DemoFolder folder{std::string(core::mode_text(mode)), {}, {{std::string(date), std::string(hand_written_model)}, {}}};
  std::vector<std::string> names;
  std::error_code ec;
  // If the folder cannot be opened, the iterator equals the end and the loop does not run; the
  // check after it keeps that from passing as an empty folder.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    names.push_back(entry.path().filename().string());
  if (ec) return std::unexpected(fmt::format("Failed to list {}: {}", dir.string(), ec.message()));
  // Directory order is unspecified; sorting makes the first error reported the same on each run.
  std::sort(names.begin(), names.end());

  for (const auto& name : names) {
    auto parts = split_name(mode, name);
    if (!parts) return std::unexpected(std::move(parts.error()));
    std::string title;
    std::string description;
    if (coding) {
      const auto* p = find_problem(problems.coding, parts->id);
      if (!p) return std::unexpected(fmt::format("{}: no coding problem with the id {}", name, parts->id));
      title = p->title;
      description = short_description(p->description);
    } else {
      const auto* p = find_problem(problems.system_design, parts->id);
      if (!p) return std::unexpected(fmt::format("{}: no design problem with the id {}", name, parts->id));
      title = p->title;
      description = short_description(p->description);
    }
    auto text = read_file(dir / name);
    if (!text) return std::unexpected(std::move(text.error()));
    auto solution = answer_from_source(mode, *text);
    if (!solution) return std::unexpected(fmt::format("{}: {}", name, solution.error()));

    // The source's stem is kept and the extension changes: "two-sum.clean.yaml" becomes
    // "two-sum.clean.json".
    std::string file = coding ? fmt::format("{}.{}.json", parts->id, parts->verbosity)
                              : fmt::format("{}.{}.{}.json", parts->id, parts->verbosity, parts->level);
    std::optional<std::string> level;
    if (!coding) level = parts->level;
    // The index entry copies `file` and must come first, since the next line moves the string
    // away.
    folder.index.demos.push_back({parts->id, file, std::move(title), std::move(description), parts->verbosity, level});
    folder.answers.push_back({std::move(file), std::move(*solution)});
  }
  // Source names sort like the answer names they give: ".yaml" and ".json" differ only after
  // the shared stem. Sorting again keeps the writer's order rule in one place.
  std::stable_sort(folder.index.demos.begin(), folder.index.demos.end(),
                   [](const DemoIndexEntry& a, const DemoIndexEntry& b) { return a.file < b.file; });
  // The same key as for the index, so entry i of both lists names the same file.
  std::stable_sort(folder.answers.begin(), folder.answers.end(),
                   [](const DemoAnswer& a, const DemoAnswer& b) { return a.file < b.file; });
  return folder;
}

}  // namespace

// Goes from YAML to JSON text to the mode's solution type and back to JSON. The result is
// therefore what the shared writer produces from the parsed solution, not a copy of the source's
// layout.
std::expected<nlohmann::ordered_json, std::string> answer_from_source(core::Mode mode, std::string_view yaml_text) {
  auto document = core::yaml::parse(yaml_text);
  if (!document) return std::unexpected(std::move(document.error()));
  if ((*document)->kind != core::yaml::Kind::Mapping)
    return std::unexpected(std::string("the source must be a mapping"));
  auto json = to_json(**document);
  if (!json) return std::unexpected(std::move(json.error()));
  // The solution parsers take text, so the converted tree is serialized for them.
  const std::string text = json->dump();
  if (mode == core::Mode::Coding) {
    auto parsed = generation::parse_coding_solution(text);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    return generation::generated_solution_json(generation::GeneratedSolution{std::move(*parsed)});
  }
  auto parsed = generation::parse_system_design_solution(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return generation::generated_solution_json(generation::GeneratedSolution{std::move(*parsed)});
}

std::expected<std::vector<DemoFolder>, std::string> build_demo_set(const DemoManifest& problems,
                                                                   const std::filesystem::path& sources_dir,
                                                                   std::string_view date) {
  std::vector<DemoFolder> out;
  // Coding is built first, and its failure returns before the design folder is looked at. Each
  // mode's text names both its source subfolder and the resulting `DemoFolder`.
  for (core::Mode mode : {core::Mode::Coding, core::Mode::SystemDesign}) {
    auto folder = build_folder(mode, problems, sources_dir / std::string(core::mode_text(mode)), date);
    if (!folder) return std::unexpected(std::move(folder.error()));
    out.push_back(std::move(*folder));
  }
  return out;
}

}  // namespace tindrel::brackenfold
