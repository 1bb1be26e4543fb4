// One generation task with its library calls replaced: the arguments it passes, its lines,
// its result and its file.
#include "brackenfold/task.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "support/recording_console.hpp"
#include "support/temp_dir.hpp"

namespace tindrel::brackenfold {
namespace {

using namespace std::chrono_literals;

// Records what the replaced steps were given, so a test can check the arguments after
// generate_demo returns.
struct Calls {
  std::vector<std::string> render;  // "mode|language|programming language|level|verbosity"
  std::vector<std::string> schema_names;
  std::string formatted_description;
  std::string key;
};

// Says what the replaced steps answer. A default Script makes each step succeed; the helpers below
// set one failure each, so a test knows which step stopped the task.
struct Script {
  std::optional<std::string> render_error;
  std::expected<std::string, std::string> answer = std::string("{}");
  std::optional<std::string> parse_error;

  static Script render_fails(std::string e) {
    Script s;
    s.render_error = std::move(e);
    return s;
  }
  static Script call_fails(std::string e) {
    Script s;
    s.answer = std::unexpected(std::move(e));
    return s;
  }
  static Script parse_fails(std::string e) {
    Script s;
    s.parse_error = std::move(e);
    return s;
  }
};

// The lambdas hold calls by reference and script by copy. A temporary Script such as {} is
// therefore fine as an argument, but the Calls object must outlive the returned steps.
AnswerSteps steps_for(Calls& calls, const Script& script) {
  AnswerSteps s;
  s.render_prompt = [&calls, script](core::Mode mode, std::string_view lang, std::string_view prog,
                                     std::string_view level,
                                     std::string_view verbosity) -> std::expected<std::string, std::string> {
    // An input without a level shows up as an empty field: "coding|English|Python||clean".
    calls.render.push_back(fmt::format("{}|{}|{}|{}|{}", core::mode_text(mode), lang, prog, level, verbosity));
    if (script.render_error) return std::unexpected(*script.render_error);
    return std::string("system");
  };
  s.format_problem = [&calls](const CodingProblem& p) {
    calls.formatted_description = p.description;
    return std::string("user");
  };
  // Echoes the requested name inside the schema. timed_call joins it to the name it receives, so
  // "coding_solution/coding_solution" shows that the schema and the name sent along with it agree.
  s.schema = [](std::string_view name) { return nlohmann::ordered_json{{"name", name}}; };
  s.timed_call = [&calls, script](
                     const std::string& key, const std::string&, const std::string&, const std::string&,
                     const std::string& name,
                     nlohmann::ordered_json schema) -> std::expected<generation::TimedResponse, std::string> {
    calls.key = key;
    calls.schema_names.push_back(name + "/" + schema["name"].get<std::string>());
    if (!script.answer) return std::unexpected(script.answer.error());
    // Neither time is round, which lets the printed line show its precision: 1234 ms becomes 1.23s
    // and 12345 ms becomes 12.3s.
    return generation::TimedResponse{*script.answer, 1234ms, 12345ms};
  };
  s.parse = [script](core::Mode mode, const std::string&) -> std::expected<nlohmann::ordered_json, std::string> {
    if (script.parse_error) return std::unexpected(*script.parse_error);
    // ordered_json keeps insertion order, which the exact comparison of the written file depends
    // on.
    nlohmann::ordered_json out;
    out["type"] = mode == core::Mode::Coding ? "coding" : "system_design";
    out["edge_cases"] = nlohmann::ordered_json::array();
    return out;
  };
  return s;
}

// The problem's own description has white space around it while in.description is already short,
// so a test can tell which of the two reached the prompt and which the result. The file name
// follows the verbosity: "clean" gives "two-sum.clean.json".
TaskInput coding_input(const std::filesystem::path& folder, std::string verbosity) {
  TaskInput in;
  in.mode = core::Mode::Coding;
  in.problem = CodingProblem{"two-sum", "Two Sum", "\n  Find two.\n  ", {}, {}, {}};
  in.verbosity = std::move(verbosity);
  in.model_id = "claude-x";
  in.api_key = "sk-test";
  in.file_name = "two-sum." + in.verbosity + ".json";
  in.folder = folder;
  in.id = "two-sum";
  in.title = "Two Sum";
  in.description = "Find two.";
  return in;
}

// Only the mode, problem, level and file name change. The id, title and description stay those of
// the coding input, so a text that says "URL Shortener" must come from the problem and not from
// in.title.
TaskInput design_input(const std::filesystem::path& folder) {
  TaskInput in = coding_input(folder, "concise");
  in.mode = core::Mode::SystemDesign;
  in.problem = CodingProblem{"url", "URL Shortener", "Design it", {}, {}, {}};
  in.level = "Staff";
  in.file_name = "url.concise.staff.json";
  return in;
}

// For coding, only the exact text "clean" selects the clean schema; "Clean" with a capital gets
// the ordinary one, yet is passed on to the prompt unchanged.
TEST(BrackenfoldTask, PromptAndSchemaFollowModeAndVerbosity) {
  testing::TempDir tmp;
  struct Case {
    TaskInput input;
    std::string render, schema;
  };
  const std::vector<Case> cases{
      {coding_input(tmp.path(), "clean"), "coding|English|Python||clean",
       "coding_solution_clean/coding_solution_clean"},
      {coding_input(tmp.path(), "normal"), "coding|English|Python||normal", "coding_solution/coding_solution"},
      {coding_input(tmp.path(), "explanatory"), "coding|English|Python||explanatory",
       "coding_solution/coding_solution"},
      {coding_input(tmp.path(), "Clean"), "coding|English|Python||Clean", "coding_solution/coding_solution"},
      {design_input(tmp.path()), "system-design|English||Staff|concise",
       "system_design_solution/system_design_solution"},
  };
  // Each case gets fresh recorders. Comparing whole vectors also proves that the prompt was
  // rendered once and the model called once per task.
  for (const auto& c : cases) {
    Calls calls;
    testing::RecordingConsole out;
    const DemoResult r = generate_demo(c.input, steps_for(calls, {}), out);
    EXPECT_EQ(calls.render, std::vector<std::string>{c.render});
    EXPECT_EQ(calls.schema_names, std::vector<std::string>{c.schema});
    EXPECT_EQ(calls.key, "sk-test");
    EXPECT_FALSE(r.error) << *r.error;
  }
}

// Follows one task from input to file: the console line, the result's fields and the bytes on
// disk.
TEST(BrackenfoldTask, SuccessWritesTheFileAfterItsLine) {
  testing::TempDir tmp;
  Calls calls;
  testing::RecordingConsole out;
  const DemoResult r = generate_demo(design_input(tmp.path()), steps_for(calls, {}), out);
  EXPECT_EQ(calls.formatted_description, "Design it");
  EXPECT_EQ(out.lines(),
            std::vector<std::string>{"  system-design/url.concise.staff.json OK  (TTFT 1.23s, total 12.3s)"});
  ASSERT_TRUE(r.timing);
  EXPECT_EQ(r.timing->ttft, 1234ms);
  EXPECT_EQ(r.level, "Staff");
  EXPECT_EQ(r.file, "url.concise.staff.json");
  EXPECT_FALSE(r.error);
  // The JSON is indented by two spaces, an empty array stays on one line, and no newline follows
  // the last brace.
  EXPECT_EQ(testing::slurp(tmp.path() / "url.concise.staff.json"),
            "{\n  \"type\": \"system_design\",\n  \"edge_cases\": []\n}");

  // The trimmed description reaches the prompt; the result keeps the short one.
  Calls coding_calls;
  const DemoResult c = generate_demo(coding_input(tmp.path(), "clean"), steps_for(coding_calls, {}), out);
  EXPECT_EQ(coding_calls.formatted_description, "Find two.");
  EXPECT_EQ(c.description, "Find two.");
  // The coding input sets no level, so the result has none either.
  EXPECT_FALSE(c.level);
}

// Errors from rendering and from the call are passed on word for word. A parse error gets a prefix
// with the problem's title and the verbosity, and for a design task the level as well: "URL
// Shortener/concise/Staff".
TEST(BrackenfoldTask, FailuresGiveTheirLineAndNoFile) {
  testing::TempDir tmp;
  struct Case {
    TaskInput input;
    Script script;
    std::string error;
  };
  const std::vector<Case> cases{
      {coding_input(tmp.path(), "clean"), Script::render_fails("Failed to render coding prompt: bad"),
       "Failed to render coding prompt: bad"},
      {coding_input(tmp.path(), "normal"), Script::call_fails("Request failed: refused"), "Request failed: refused"},
      {coding_input(tmp.path(), "explanatory"), Script::parse_fails("missing field `code` at line 1 column 2"),
       "Failed to parse coding solution for Two Sum/explanatory: missing field `code` at line 1 column 2"},
      {design_input(tmp.path()), Script::parse_fails("trailing characters"),
       "Failed to parse design solution for URL Shortener/concise/Staff: trailing characters"},
  };
  for (const auto& c : cases) {
    Calls calls;
    testing::RecordingConsole out;
    const DemoResult r = generate_demo(c.input, steps_for(calls, c.script), out);
    EXPECT_EQ(r.error, c.error);
    // Holds for the parse failures too, although the call had already returned its times by then.
    EXPECT_FALSE(r.timing);
    const std::string folder = c.input.mode == core::Mode::Coding ? "coding" : "system-design";
    EXPECT_EQ(out.lines(), std::vector<std::string>{"  " + folder + "/" + c.input.file_name + " FAILED: " + c.error});
    // The cases share one folder, which works because none of them may leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / c.input.file_name));
  }
}

// The target folder does not exist and is not created, so the write fails after the OK line has
// been printed. The result then carries both a timing and an error, and callers cannot take one as
// proof that the other is absent.
TEST(BrackenfoldTask, WriteFailureKeepsTimingAndSuccessLine) {
  testing::TempDir tmp;
  Calls calls;
  testing::RecordingConsole out;
  const DemoResult r = generate_demo(coding_input(tmp.path() / "missing", "clean"), steps_for(calls, {}), out);
  ASSERT_TRUE(r.timing);
  EXPECT_EQ(r.error, "Failed to write " + (tmp.path() / "missing" / "two-sum.clean.json").string() +
                         ": No such file or directory");
  EXPECT_EQ(out.lines(), std::vector<std::string>{"  coding/two-sum.clean.json OK  (TTFT 1.23s, total 12.3s)"});
}

}  // namespace
}  // namespace tindrel::brackenfold
