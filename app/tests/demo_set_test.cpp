// The built-in demo set under public/demo/: what the page's demo mode reads must be there, in
// the form brackenfold writes, and each answer must keep the shape of its verbosity and level.
#include "brackenfold/hand_written.hpp"

#include <map>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "brackenfold/text.hpp"
#include "generation/generated_solution.hpp"
#include "support/temp_dir.hpp"

namespace tindrel::brackenfold {
namespace {

const std::filesystem::path source_dir = TINDREL_SOURCE_DIR;
const std::filesystem::path demo_dir = source_dir / "public/demo";

using Json = nlohmann::ordered_json;

struct Folder {
  core::Mode mode;
  std::string name;
  std::vector<std::string> verbosities;
  std::vector<std::string> levels;  // empty: no level
};

const std::vector<Folder>& folders() {
  static const std::vector<Folder> all{
      {core::Mode::Coding, "coding", {"clean", "normal", "explanatory"}, {}},
      {core::Mode::SystemDesign,
       "system-design",
       {"concise", "normal", "explanatory"},
       {"junior", "mid", "senior", "staff"}},
  };
  return all;
}

std::string slurp(const std::filesystem::path& path) { return testing::slurp(path); }

Json manifest_of(const Folder& folder) { return Json::parse(slurp(demo_dir / folder.name / "manifest.json")); }

const DemoManifest& problems() {
  static const DemoManifest parsed = [] {
    auto read = parse_demo_manifest(slurp(source_dir / "app/demo_problems.yaml"));
    EXPECT_TRUE(read) << read.error();
    return read ? *read : DemoManifest{};
  }();
  return parsed;
}

// Every listed answer of every folder, with its entry.
struct Listed {
  const Folder* folder;
  Json entry;
  std::string text;
};

std::vector<Listed> listed_answers() {
  std::vector<Listed> out;
  for (const auto& folder : folders()) {
    const Json manifest = manifest_of(folder);
    for (const auto& entry : manifest["demos"]) {
      out.push_back({&folder, entry, slurp(demo_dir / folder.name / entry["file"].get<std::string>())});
    }
  }
  return out;
}

TEST(DemoSet, ManifestsListEveryProblemOncePerCombination) {
  std::set<std::string> dates;
  for (const auto& folder : folders()) {
    SCOPED_TRACE(folder.name);
    const Json manifest = manifest_of(folder);
    ASSERT_EQ(manifest.size(), 2u);
    EXPECT_EQ(manifest.begin().key(), "generated_with");
    const Json& with = manifest["generated_with"];
    EXPECT_EQ(with["model"], hand_written_model);
    const std::string date = with["date"];
    EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d{4}-\d{2}-\d{2})"))) << date;
    dates.insert(date);

    std::map<std::string, int> per_combination;
    std::set<std::string> ids;
    std::set<std::string> files;
    for (const auto& entry : manifest["demos"]) {
      const std::string id = entry["id"];
      const std::string verbosity = entry["verbosity"];
      const bool design = !folder.levels.empty();
      ASSERT_EQ(entry.contains("level"), design) << id;
      const std::string level = design ? entry["level"].get<std::string>() : "";
      EXPECT_EQ(entry["file"], design ? id + "." + verbosity + "." + level + ".json" : id + "." + verbosity + ".json");
      EXPECT_TRUE(std::filesystem::is_regular_file(demo_dir / folder.name / entry["file"].get<std::string>()))
          << entry["file"];
      ++per_combination[verbosity + "/" + level];
      EXPECT_TRUE(ids.insert(id).second) << id << " is listed twice";
      files.insert(entry["file"]);

      // Title and short description come from the problem file.
      std::string title, description;
      auto take = [&](const auto& list) {
        for (const auto& p : list) {
          if (p.id != id) continue;
          title = p.title;
          description = short_description(p.description);
        }
      };
      if (design) {
        take(problems().system_design);
      } else {
        take(problems().coding);
      }
      EXPECT_FALSE(title.empty()) << id << " is not a problem of demo_problems.yaml";
      EXPECT_EQ(entry["title"], title);
      EXPECT_EQ(entry["description"], description);
    }
    const bool coding = folder.levels.empty();
    EXPECT_EQ(ids.size(), coding ? problems().coding.size() : problems().system_design.size());
    EXPECT_EQ(ids.size(), coding ? 6u : 24u);

    std::map<std::string, int> expected;
    for (const auto& v : folder.verbosities) {
      if (folder.levels.empty()) expected[v + "/"] = 2;
      for (const auto& l : folder.levels) expected[v + "/" + l] = 2;
    }
    EXPECT_EQ(per_combination, expected);

    // Files that no manifest lists are never read: none may lie about.
    for (const auto& file : std::filesystem::directory_iterator(demo_dir / folder.name)) {
      const std::string name = file.path().filename().string();
      EXPECT_TRUE(name == "manifest.json" || files.contains(name)) << name << " is not listed";
    }
  }
  EXPECT_EQ(dates.size(), 1u) << "both manifests carry the date of one run";
}

std::expected<generation::GeneratedSolution, std::string> read_strictly(core::Mode mode, const std::string& text) {
  if (mode == core::Mode::Coding) {
    auto r = generation::parse_coding_solution(text);
    if (!r) return std::unexpected(r.error());
    return generation::GeneratedSolution{std::move(*r)};
  }
  auto r = generation::parse_system_design_solution(text);
  if (!r) return std::unexpected(r.error());
  return generation::GeneratedSolution{std::move(*r)};
}

TEST(DemoSet, AnswersReadBackStrictlyAndKeepTheWritersBytes) {
  const auto answers = listed_answers();
  ASSERT_EQ(answers.size(), 30u);
  for (const auto& a : answers) {
    SCOPED_TRACE(a.entry["file"].get<std::string>());
    const Json parsed = Json::parse(a.text);
    EXPECT_EQ(parsed.begin().key(), "type");
    EXPECT_EQ(parsed["type"], a.folder->mode == core::Mode::Coding ? "coding" : "system_design");
    auto record = read_strictly(a.folder->mode, a.text);
    ASSERT_TRUE(record) << record.error();
    auto bytes = serialize_pretty(generation::generated_solution_json(*record));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, a.text);
  }
}

// The subset of JSON Schema the solution schemas use: object (properties, required,
// additionalProperties false), array (items) and string.
std::string schema_fault(const nlohmann::json& schema, const Json& value, const std::string& path) {
  const std::string type = schema.at("type");
  if (type == "string") return value.is_string() ? "" : path + ": expected a string";
  if (type == "array") {
    if (!value.is_array()) return path + ": expected an array";
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto f = schema_fault(schema.at("items"), value[i], path + "[" + std::to_string(i) + "]"); !f.empty())
        return f;
    }
    return "";
  }
  if (!value.is_object()) return path + ": expected an object";
  const auto& properties = schema.at("properties");
  for (const auto& key : schema.at("required")) {
    if (!value.contains(key.get<std::string>())) return path + ": missing " + key.get<std::string>();
  }
  for (const auto& [key, member] : value.items()) {
    if (!properties.contains(key)) {
      if (schema.value("additionalProperties", true) == false) return path + ": unexpected " + key;
      continue;
    }
    if (auto f = schema_fault(properties.at(key), member, path + "." + key); !f.empty()) return f;
  }
  return "";
}

nlohmann::json schema_named(const std::string& name) {
  return nlohmann::json::parse(slurp(source_dir / "app/schemas" / (name + ".json")));
}

TEST(DemoSet, AnswersMatchTheSchemaTheirVerbosityAsksFor) {
  const auto coding = schema_named("coding_solution");
  const auto clean = schema_named("coding_solution_clean");
  const auto design = schema_named("system_design_solution");
  const auto answers = listed_answers();
  ASSERT_EQ(answers.size(), 30u);
  for (const auto& a : answers) {
    SCOPED_TRACE(a.entry["file"].get<std::string>());
    Json answer = Json::parse(a.text);
    answer.erase("type");
    if (a.folder->mode == core::Mode::SystemDesign) {
      EXPECT_EQ(schema_fault(design, answer, "$"), "");
    } else if (a.entry["verbosity"] == "clean") {
      // A clean answer is read with three empty lists; the rest is what its schema allows.
      for (const char* list : {"edge_cases", "assumptions", "explanation"}) {
        EXPECT_EQ(answer[list], Json::array()) << list;
        answer.erase(list);
      }
      EXPECT_EQ(schema_fault(clean, answer, "$"), "");
    } else {
      EXPECT_EQ(schema_fault(coding, answer, "$"), "");
    }
  }
}

TEST(DemoSet, SchemaCheckCatchesWhatTheRecordsLetThrough) {
  const auto clean = schema_named("coding_solution_clean");
  const Json complexity = {{"time", "O(1)"}, {"time_explanation", "t"}, {"space", "O(1)"}, {"space_explanation", "s"}};
  struct Case {
    const char* name;
    Json answer;
    const char* fault;
  };
  const std::vector<Case> cases{
      {"complete", {{"code", "x"}, {"complexity", complexity}}, ""},
      {"missing complexity", {{"code", "x"}}, "$: missing complexity"},
      {"extra key", {{"code", "x"}, {"complexity", complexity}, {"notes", "n"}}, "$: unexpected notes"},
      {"nested type", {{"code", "x"}, {"complexity", {{"time", 1}}}}, "$.complexity: missing time_explanation"},
      {"wrong type", {{"code", Json::array()}, {"complexity", complexity}}, "$.code: expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(schema_fault(clean, c.answer, "$"), c.fault) << c.name;
}

TEST(DemoSet, FilesAreWhatTheHandWrittenSourcesGive) {
  const std::string date = manifest_of(folders()[0])["generated_with"]["date"];
  auto set = build_demo_set(problems(), source_dir / "app/demo_answers", date);
  ASSERT_TRUE(set) << set.error();
  ASSERT_EQ(set->size(), 2u);
  for (const auto& folder : *set) {
    SCOPED_TRACE(folder.name);
    for (const auto& answer : folder.answers) {
      auto bytes = serialize_pretty(answer.solution);
      ASSERT_TRUE(bytes);
      EXPECT_EQ(*bytes, slurp(demo_dir / folder.name / answer.file)) << answer.file << ": run write_demo_set";
    }
    // The manifest through the writer itself, as brackenfold writes it.
    testing::TempDir tmp;
    ASSERT_TRUE(write_manifest(tmp.path(), folder.index));
    EXPECT_EQ(slurp(tmp.path() / "manifest.json"), slurp(demo_dir / folder.name / "manifest.json"));
  }
}

std::vector<std::string> strings(const Json& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s);
  return out;
}

// The prompts' shape rules for each verbosity and level, which a hand-written answer can drift
// from: diagram and code-block framing, list caps, options per deep dive.
TEST(DemoSet, DesignAnswersKeepTheShapeOfTheirVerbosityAndLevel) {
  struct Caps {
    std::size_t deep_dives, reliability, evolution;
  };
  const std::map<std::string, Caps> level_caps{
      {"junior", {1, 1, 1}}, {"mid", {2, 2, 1}}, {"senior", {3, 3, 2}}, {"staff", {4, 4, 3}}};
  const std::map<std::string, std::size_t> walkthrough_cap{{"concise", 4}, {"normal", 6}, {"explanatory", 8}};
  const std::regex html_tag(R"(<\s*/?\s*[A-Za-z][^>]*>)");
  const auto answers = listed_answers();
  ASSERT_EQ(answers.size(), 30u);
  for (const auto& a : answers) {
    if (a.folder->mode != core::Mode::SystemDesign) continue;
    const std::string file = a.entry["file"];
    SCOPED_TRACE(file);
    const Json d = Json::parse(a.text);
    const std::string verbosity = a.entry["verbosity"];
    const Caps caps = level_caps.at(a.entry["level"]);

    for (const char* diagram : {"high_level_diagram", "detailed_diagram"}) {
      const std::string text = d[diagram];
      EXPECT_TRUE(text.starts_with("```mermaid\nflowchart LR\n")) << diagram;
      EXPECT_TRUE(text.ends_with("\n```")) << diagram;
      EXPECT_FALSE(std::regex_search(text, html_tag)) << diagram << " holds an HTML tag";
    }
    EXPECT_TRUE(d["data_model"].get<std::string>().starts_with("```yaml\n"));
    EXPECT_TRUE(d["api_design"].get<std::string>().starts_with("```http\n"));
    EXPECT_TRUE(d["api_design"].get<std::string>().find("=== ") != std::string::npos);

    EXPECT_GE(d["deep_dives"].size(), 1u);
    EXPECT_LE(d["deep_dives"].size(), caps.deep_dives);
    EXPECT_GE(d["reliability_operations"].size(), 1u);
    EXPECT_LE(d["reliability_operations"].size(), caps.reliability);
    EXPECT_GE(d["evolution_scaling"].size(), 1u);
    EXPECT_LE(d["evolution_scaling"].size(), caps.evolution);
    EXPECT_GE(d["capacity_estimation"].size(), 1u);
    EXPECT_LE(d["architecture_walkthrough"].size(), walkthrough_cap.at(verbosity));
    for (const auto& dive : d["deep_dives"]) {
      const std::size_t options = dive["options"].size();
      if (verbosity == "concise" || a.entry["level"] == "junior") {
        EXPECT_EQ(options, 1u) << dive["title"];
      } else {
        EXPECT_GE(options, 2u) << dive["title"];
      }
    }
    for (const auto& text : strings(d["functional_requirements"])) EXPECT_FALSE(text.empty());
  }
}

TEST(DemoSet, CodingAnswersHoldWhatTheirVerbosityHolds) {
  const auto answers = listed_answers();
  ASSERT_EQ(answers.size(), 30u);
  for (const auto& a : answers) {
    if (a.folder->mode != core::Mode::Coding) continue;
    SCOPED_TRACE(a.entry["file"].get<std::string>());
    const Json c = Json::parse(a.text);
    const std::string code = c["code"];
    const std::string verbosity = a.entry["verbosity"];
    const bool commented = code.find('#') != std::string::npos || code.find("\"\"\"") != std::string::npos;
    if (verbosity == "clean") {
      EXPECT_FALSE(commented) << "a clean answer has no comments or docstrings";
    } else {
      EXPECT_TRUE(commented);
      EXPECT_FALSE(c["edge_cases"].empty());
      EXPECT_LE(c["edge_cases"].size(), 5u);
      EXPECT_LE(c["assumptions"].size(), 5u);
      const std::size_t points = c["explanation"].size();
      if (verbosity == "explanatory") {
        EXPECT_GE(points, 5u);
        EXPECT_LE(points, 8u);
      } else {
        EXPECT_GE(points, 1u);
        EXPECT_LE(points, 5u);
      }
    }
  }
}

TEST(DemoSource, ReadsLikeAModelAnswer) {
  const std::string complexity = "complexity: {time: O(1), time_explanation: t, space: O(1), space_explanation: s}\n";
  struct Case {
    const char* name;
    std::string yaml;
    std::string fault;  // empty: accepted
  };
  const std::vector<Case> cases{
      {"complete", "code: x\n" + complexity, ""},
      {"unknown key skipped", "code: x\nnotes: [a, {b: c}]\n" + complexity, ""},
      {"missing code", complexity, "missing field `code`"},
      {"key given twice", "code: x\ncode: y\n" + complexity, "duplicate field `code` at line 2 column 1"},
      {"list in a text field", "code: [x]\n" + complexity, "invalid type: sequence, expected a string"},
      {"key that is a list", "code: x\n[a]: b\n" + complexity, "a key must be a text at line 2 column 1"},
      {"not a mapping", "- code\n", "the source must be a mapping"},
      {"YAML fault", "code: \"x\n", "line"},
  };
  for (const auto& c : cases) {
    auto read = answer_from_source(core::Mode::Coding, c.yaml);
    if (c.fault.empty()) {
      ASSERT_TRUE(read) << c.name << ": " << read.error();
      EXPECT_EQ((*read)["type"], "coding");
      EXPECT_EQ((*read)["edge_cases"], Json::array()) << c.name;
    } else {
      ASSERT_FALSE(read) << c.name;
      EXPECT_NE(read.error().find(c.fault), std::string::npos) << c.name << ": " << read.error();
    }
  }
}

TEST(DemoSource, NamesGiveTheCombination) {
  const DemoManifest problems{{{"p", "P", "first line\nsecond", {}, {}, {}}}, {{"d", "D", "  design  "}}};
  struct Case {
    const char* name;
    std::string coding_file;  // written into coding/
    std::string design_file;  // written into system-design/
    std::string fault;
  };
  const std::string code = "code: x\ncomplexity: {time: a, time_explanation: b, space: c, space_explanation: d}\n";
  const std::string design =
      "id: d\ntitle: D\nproblem_statement: s\ndata_model: m\napi_design: a\nhigh_level_diagram: h\ndetailed_diagram: "
      "x\n";
  const std::vector<Case> cases{
      {"both named well", "p.clean.yaml", "d.concise.staff.yaml", ""},
      {"unknown verbosity", "p.concise.yaml", "d.concise.staff.yaml", "p.concise.yaml: unknown verbosity or level"},
      {"capitalised level", "p.clean.yaml", "d.normal.Staff.yaml", "d.normal.Staff.yaml: unknown verbosity or level"},
      {"design name without level", "p.clean.yaml", "d.normal.yaml", "expected a name of the form"},
      {"not a YAML source", "p.clean.json", "d.normal.mid.yaml", "expected a name of the form"},
      {"no such problem", "q.clean.yaml", "d.normal.mid.yaml", "q.clean.yaml: no coding problem with the id q"},
  };
  for (const auto& c : cases) {
    testing::TempDir tmp;
    std::filesystem::create_directories(tmp.path() / "coding");
    std::filesystem::create_directories(tmp.path() / "system-design");
    testing::spit(tmp.path() / "coding" / c.coding_file, code);
    testing::spit(tmp.path() / "system-design" / c.design_file, design);
    auto set = build_demo_set(problems, tmp.path(), "2026-01-02");
    if (!c.fault.empty()) {
      ASSERT_FALSE(set) << c.name;
      EXPECT_NE(set.error().find(c.fault), std::string::npos) << c.name << ": " << set.error();
      continue;
    }
    ASSERT_TRUE(set) << c.name << ": " << set.error();
    const DemoIndex& coding = (*set)[0].index;
    EXPECT_EQ(coding.generated_with.model, "hand-written");
    ASSERT_EQ(coding.demos.size(), 1u);
    EXPECT_EQ(coding.demos[0].file, "p.clean.json");
    EXPECT_EQ(coding.demos[0].description, "first line");
    EXPECT_FALSE(coding.demos[0].level);
    const DemoIndex& designs = (*set)[1].index;
    ASSERT_EQ(designs.demos.size(), 1u);
    EXPECT_EQ(designs.demos[0].file, "d.concise.staff.json");
    EXPECT_EQ(designs.demos[0].level, "staff");
    EXPECT_EQ(designs.demos[0].description, "design");
  }
}

}  // namespace
}  // namespace tindrel::brackenfold
