// The run's phases, messages and files with the model steps replaced by in-memory ones.
#include "brackenfold/run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "support/recording_console.hpp"
#include "support/temp_dir.hpp"

namespace tindrel::brackenfold {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

const std::filesystem::path problems = std::filesystem::path(TINDREL_FIXTURES) / "brackenfold" / "demo_problems.yaml";

struct Recorder {
  std::atomic<int> in_flight{0};
  std::atomic<int> most_in_flight{0};
  std::mutex mutex;
  std::vector<std::string> users;
  std::vector<std::pair<std::string, std::string>> rendered;  // verbosity, design level
  std::vector<CodingProblem> formatted;
};

std::shared_ptr<AnswerSteps> fake_steps(std::shared_ptr<Recorder> rec, std::set<std::string> failing = {},
                                        std::chrono::milliseconds call_time = 20ms) {
  auto steps = std::make_shared<AnswerSteps>();
  steps->render_prompt = [rec](core::Mode, std::string_view, std::string_view, std::string_view level,
                               std::string_view verbosity) -> std::expected<std::string, std::string> {
    std::lock_guard lock(rec->mutex);
    rec->rendered.emplace_back(verbosity, level);
    return "system for " + std::string(verbosity);
  };
  steps->format_problem = [rec](const CodingProblem& p) {
    std::lock_guard lock(rec->mutex);
    rec->formatted.push_back(p);
    return "## Problem: " + p.title;
  };
  steps->schema = [](std::string_view) { return nlohmann::ordered_json::object(); };
  // The user prompt carries the title; the model's answer echoes it back.
  steps->timed_call = [rec, failing, call_time](
                          const std::string&, const std::string&, const std::string&, const std::string& user,
                          const std::string&,
                          nlohmann::ordered_json) -> std::expected<generation::TimedResponse, std::string> {
    const int now = ++rec->in_flight;
    int seen = rec->most_in_flight.load();
    while (now > seen && !rec->most_in_flight.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::sleep_for(call_time);
    --rec->in_flight;
    {
      std::lock_guard lock(rec->mutex);
      rec->users.push_back(user);
    }
    if (failing.contains(user)) return std::unexpected(std::string("Claude API error (500 Internal Server Error): x"));
    return generation::TimedResponse{user, 1234ms, 12345ms};
  };
  steps->parse = [](core::Mode mode, const std::string& text) -> std::expected<nlohmann::ordered_json, std::string> {
    nlohmann::ordered_json out;
    out["type"] = mode == core::Mode::Coding ? "coding" : "system_design";
    out["raw"] = text;
    return out;
  };
  return steps;
}

struct Harness {
  testing::TempDir tmp;
  std::shared_ptr<testing::RecordingConsole> console = std::make_shared<testing::RecordingConsole>();
  std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
  Args args;

  explicit Harness(std::vector<std::string_view> argv = {}) {
    std::vector<std::string_view> all{"--manifest", problems.c_str(), "--output", tmp.path().c_str()};
    all.insert(all.end(), argv.begin(), argv.end());
    args = *parse_args(all, "/unused");
    ::setenv("ANTHROPIC_API_KEY", "test-key", 1);
    ::setenv("OPENAI_API_KEY", "test-key", 1);
  }
  int go(std::shared_ptr<AnswerSteps> steps = nullptr) {
    RunEnvironment env{console, steps ? steps : fake_steps(rec),
                       [] {
                         return DefaultModels{"claude-coder", "gpt-designer"};
                       },
                       [] { return "2026-12-15"; }};
    return run(args, env);
  }
  Lines lines() const { return console->lines(); }
  bool has_line(const std::string& l) const {
    const Lines all = lines();
    return std::find(all.begin(), all.end(), l) != all.end();
  }
};

nlohmann::json manifest_of(const std::filesystem::path& folder) {
  return nlohmann::json::parse(testing::slurp(folder / "manifest.json"));
}

TEST(BrackenfoldRun, FullRunWritesEveryFileUnderTheLimit) {
  Harness h({"-j", "3"});
  ASSERT_EQ(h.go(), 0);
  EXPECT_LE(h.rec->most_in_flight.load(), 3);
  EXPECT_EQ(h.rec->users.size(), 30u);

  const auto coding = manifest_of(h.tmp.path() / "coding");
  EXPECT_EQ(coding["generated_with"], (nlohmann::json{{"date", "2026-12-15"}, {"model", "claude-coder"}}));
  ASSERT_EQ(coding["demos"].size(), 6u);
  std::multiset<std::string> verbosities;
  std::set<std::string> ids;
  std::vector<std::string> files;
  for (const auto& e : coding["demos"]) {
    EXPECT_FALSE(e.contains("level"));
    verbosities.insert(e["verbosity"].get<std::string>());
    ids.insert(e["id"].get<std::string>());
    files.push_back(e["file"]);
    EXPECT_EQ(e["file"], e["id"].get<std::string>() + "." + e["verbosity"].get<std::string>() + ".json");
    EXPECT_TRUE(std::filesystem::exists(h.tmp.path() / "coding" / e["file"].get<std::string>()));
  }
  EXPECT_TRUE(std::is_sorted(files.begin(), files.end()));
  EXPECT_EQ(ids.size(), 6u);  // every problem used once
  EXPECT_EQ(verbosities,
            (std::multiset<std::string>{"clean", "clean", "normal", "normal", "explanatory", "explanatory"}));

  const auto design = manifest_of(h.tmp.path() / "system-design");
  EXPECT_EQ(design["generated_with"]["model"], "gpt-designer");
  ASSERT_EQ(design["demos"].size(), 24u);
  std::map<std::string, int> combos;
  for (const auto& e : design["demos"]) {
    ++combos[e["verbosity"].get<std::string>() + "/" + e["level"].get<std::string>()];
    EXPECT_EQ(e["file"], e["id"].get<std::string>() + "." + e["verbosity"].get<std::string>() + "." +
                             e["level"].get<std::string>() + ".json");
  }
  EXPECT_EQ(combos.size(), 12u);
  for (const auto& [combo, n] : combos) EXPECT_EQ(n, 2) << combo;

  // The prompt side keeps the level capitalised and the description's first line.
  std::set<std::string> levels;
  for (const auto& [verbosity, level] : h.rec->rendered) levels.insert(level);
  EXPECT_EQ(levels, (std::set<std::string>{"", "Junior", "Mid", "Senior", "Staff"}));
  for (const auto& p : h.rec->formatted) {
    if (p.id != "two-sum") continue;
    EXPECT_EQ(p.description,
              "Given an array of integers nums and an integer target, return indices of the two numbers that add up to "
              "target.\nEach input has exactly one solution.");
    ASSERT_EQ(p.examples.size(), 2u);
    EXPECT_FALSE(p.examples[1].explanation);
  }
  for (const auto& e : coding["demos"]) {
    if (e["id"] == "two-sum") {
      EXPECT_EQ(e["description"],
                "Given an array of integers nums and an integer target, return indices of the two numbers that add up "
                "to target.");
    }
  }
  const Lines lines = h.lines();
  EXPECT_EQ(lines[0], "Concurrency: 3 parallel LLM calls");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "=== Coding demos (6 problems, 3 combos x 2 per combo = 6 files) ===");
  EXPECT_EQ(lines[3], "Model: claude-coder");
  EXPECT_TRUE(h.has_line("  Wrote coding/manifest.json"));
  EXPECT_TRUE(h.has_line("=== System Design demos (24 problems, 12 combos x 2 per combo = 24 files) ==="));
  EXPECT_TRUE(h.has_line("  Wrote system-design/manifest.json"));
  EXPECT_TRUE(h.has_line("  Files generated:  30"));
  const auto ok_lines = std::count_if(
      lines.begin(), lines.end(), [](const std::string& l) { return l.ends_with(" OK  (TTFT 1.23s, total 12.3s)"); });
  EXPECT_EQ(ok_lines, 30);
}

TEST(BrackenfoldRun, OnePermitRunsTasksOneAfterAnotherInArrivalOrder) {
  Harness h({"--mode", "coding", "-j", "1"});
  ASSERT_EQ(h.go(fake_steps(h.rec, {}, 300ms)), 0);
  EXPECT_EQ(h.rec->most_in_flight.load(), 1);
  // Task i asks at 200 ms x i and the calls queue up: they must run in task order.
  std::vector<std::string> order;
  for (const auto& [verbosity, level] : h.rec->rendered) order.push_back(verbosity);
  EXPECT_EQ(order, (std::vector<std::string>{"clean", "clean", "normal", "normal", "explanatory", "explanatory"}));
}

TEST(BrackenfoldRun, DryRunListsFilesAndCallsNothing) {
  Harness h({"--dry-run"});
  ASSERT_EQ(h.go(), 0);
  EXPECT_TRUE(h.rec->users.empty());
  EXPECT_TRUE(std::filesystem::is_empty(h.tmp.path()));
  const Lines lines = h.lines();
  ASSERT_EQ(lines.size(), 1u + 3 + 6 + 3 + 24);
  EXPECT_EQ(lines[4].rfind("  Would generate: coding/", 0), 0u);
  EXPECT_EQ(lines[11], "=== System Design demos (24 problems, 12 combos x 2 per combo = 24 files) ===");
  EXPECT_EQ(lines[12], "Model: gpt-designer");
  EXPECT_TRUE(lines[13].starts_with("  Would generate: system-design/"));
  EXPECT_TRUE(lines[13].ends_with(".concise.junior.json"));
  EXPECT_TRUE(lines.back().ends_with(".explanatory.staff.json"));
}

TEST(BrackenfoldRun, ModeSelectsPhases) {
  Harness other({"--mode", "Coding"});
  ASSERT_EQ(other.go(), 0);
  EXPECT_EQ(other.lines(), (Lines{"Concurrency: 4 parallel LLM calls"}));

  Harness design({"--mode", "design", "--dry-run"});
  ::unsetenv("ANTHROPIC_API_KEY");  // the coding model's key is not needed
  ASSERT_EQ(design.go(), 0);
  EXPECT_EQ(design.lines()[2], "=== System Design demos (24 problems, 12 combos x 2 per combo = 24 files) ===");
}

TEST(BrackenfoldRun, FailedTasksAreListedAndTheManifestStillWritten) {
  Harness h({"--mode", "coding"});
  std::set<std::string> failing;
  for (const char* title : {"Two Sum", "Valid Parentheses", "Merge Intervals", "LRU Cache", "Shortest", "Prefixed"}) {
    failing.insert(std::string("## Problem: ") + title);
  }
  ASSERT_EQ(h.go(fake_steps(h.rec, failing)), 1);
  EXPECT_EQ(manifest_of(h.tmp.path() / "coding")["demos"], nlohmann::json::array());
  const Lines lines = h.lines();
  EXPECT_TRUE(h.has_line("6 failure(s):"));
  EXPECT_FALSE(h.has_line("  GENERATION SUMMARY"));
  const auto listed = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find(". coding/") != std::string::npos && l.ends_with(": Claude API error (500 Internal Server Error): x");
  });
  EXPECT_EQ(listed, 6);
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(),
                    [](const std::string& l) { return l.find(" FAILED: Claude API error") != std::string::npos; }),
      6);
}

TEST(BrackenfoldRun, StartFailuresEndTheRun) {
  testing::TempDir files;
  const auto write = [&](const std::string& name, const std::string& text) {
    testing::spit(files.path() / name, text);
    return (files.path() / name).string();
  };
  std::string design_only = testing::slurp(problems);
  design_only = "coding: []\n" + design_only.substr(design_only.find("system_design:"));
  struct Case {
    std::vector<std::string> argv;
    std::string line;
  };
  std::string seven = testing::slurp(problems);
  seven.insert(seven.find("system_design:"), "  - {id: g, title: t, description: d}\n");
  const std::vector<Case> cases{
      {{"--manifest", (files.path() / "absent.yaml").string()},
       "Failed to read manifest at " + (files.path() / "absent.yaml").string() + ": No such file or directory"},
      {{"--manifest", write("latin1.yaml", "coding: [\xe9]")},
       "Failed to read manifest at " + (files.path() / "latin1.yaml").string() +
           ": stream did not contain valid UTF-8"},
      {{"--manifest", write("empty.yaml", "")}, "Failed to parse manifest: missing field `coding` at line 1 column 1"},
      {{"--manifest", write("design.yaml", design_only)},
       "Need exactly 6 coding problems (3 combos x 2 per combo), got 0"},
      {{"--manifest", write("seven.yaml", seven), "--dry-run"},
       "Need exactly 6 coding problems (3 combos x 2 per combo), got 7"},
  };
  for (const auto& c : cases) {
    Harness h;
    std::vector<std::string_view> argv(c.argv.begin(), c.argv.end());
    h.args = *parse_args(argv, "/unused");
    h.args.output_dir = h.tmp.path();
    EXPECT_EQ(h.go(), 1) << c.line;
    EXPECT_EQ(h.lines().back(), c.line);
    EXPECT_FALSE(h.has_line("=== Coding demos (7 problems, 3 combos x 2 per combo = 6 files) ==="));
    EXPECT_TRUE(h.rec->users.empty());
  }
}

TEST(BrackenfoldRun, MissingKeyEndsBeforeAnyPhaseEvenInDryRun) {
  Harness h({"--dry-run"});
  ::unsetenv("OPENAI_API_KEY");
  EXPECT_EQ(h.go(), 1);
  EXPECT_EQ(h.lines(),
            (Lines{"Error: OPENAI_API_KEY not set in environment (needed for design model 'gpt-designer')"}));

  Harness c;
  ::unsetenv("ANTHROPIC_API_KEY");
  EXPECT_EQ(c.go(), 1);
  EXPECT_EQ(c.lines(),
            (Lines{"Error: ANTHROPIC_API_KEY not set in environment (needed for coding model 'claude-coder')"}));
}

TEST(BrackenfoldRun, FolderThatCannotBeCreated) {
  Harness h({"--mode", "coding"});
  testing::spit(h.tmp.path() / "file", "x");
  h.args.output_dir = h.tmp.path() / "file";
  EXPECT_EQ(h.go(), 1);
  EXPECT_TRUE(h.lines().back().starts_with("Failed to create " + (h.tmp.path() / "file" / "coding").string() + ": "));
  EXPECT_TRUE(h.rec->users.empty());
}

TEST(BrackenfoldRun, ProblemIdLeavingTheFolderIsRefused) {
  for (const std::string id : {"../evil", "sub/dir", "back\\\\slash", "..", ".", "nul\\0byte"}) {
    Harness h({"--mode", "coding", "--dry-run"});
    std::string text = testing::slurp(problems);
    text.replace(text.find("id: lru-cache"), 13, "id: \"" + id + "\"");
    testing::spit(h.tmp.path() / "p.yaml", text);
    h.args.manifest_path = h.tmp.path() / "p.yaml";
    EXPECT_EQ(h.go(), 1) << id;
    EXPECT_TRUE(h.lines().back().starts_with("Invalid problem id '")) << h.lines().back();
  }
}

// Any other text names a file inside the folder, dots and all.
TEST(BrackenfoldRun, ProblemIdWithDotsNamesItsFiles) {
  for (const std::string id : {"v1..2", "...", "a..", "..b", ".hidden", "x.normal"}) {
    Harness h({"--mode", "coding"});
    std::string text = testing::slurp(problems);
    text.replace(text.find("id: lru-cache"), 13, "id: \"" + id + "\"");
    testing::spit(h.tmp.path() / "p.yaml", text);
    h.args.manifest_path = h.tmp.path() / "p.yaml";
    ASSERT_EQ(h.go(), 0) << id << ": " << (h.lines().empty() ? "" : h.lines().back());
    bool found = false;
    const auto manifest = manifest_of(h.tmp.path() / "coding");
    for (const auto& demo : manifest["demos"]) {
      if (demo["id"] != id) continue;
      found = true;
      const std::string file = demo["file"];
      EXPECT_EQ(file, id + "." + demo["verbosity"].get<std::string>() + ".json");
      EXPECT_TRUE(std::filesystem::exists(h.tmp.path() / "coding" / file)) << file;
    }
    EXPECT_TRUE(found) << id;
  }
}

// Each refusal is one line: control characters in the id are shown as escapes.
TEST(BrackenfoldRun, ProblemIdRefusalSaysWhyPrintably) {
  struct Case {
    std::string yaml_id;  // as written between double quotes in the problem file
    std::string line;
  };
  const std::string control = "': it contains a control character";
  for (const auto& c : {
           Case{"nul\\0byte", "Invalid problem id 'nul\\0byte': it contains a NUL character"},
           Case{"a/..", "Invalid problem id 'a/..': it must not contain '/' or '\\', nor be '.' or '..'"},
           Case{"line\\nfeed", "Invalid problem id 'line\\nfeed" + control},
           Case{"tab\\there", "Invalid problem id 'tab\\there" + control},
           Case{"cr\\r", "Invalid problem id 'cr\\r" + control},
           Case{"\\x1b[31mred", "Invalid problem id '\\x1B[31mred" + control},
           Case{"del\\x7f", "Invalid problem id 'del\\x7F" + control},
           Case{"next\\u0085line", "Invalid problem id 'next\\u{0085}line" + control},
           Case{"both\\0and\\t", "Invalid problem id 'both\\0and\\t': it contains a NUL character"},
           Case{"sub/tab\\t", "Invalid problem id 'sub/tab\\t" + control},
       }) {
    Harness h({"--mode", "coding", "--dry-run"});
    std::string text = testing::slurp(problems);
    text.replace(text.find("id: lru-cache"), 13, "id: \"" + c.yaml_id + "\"");
    testing::spit(h.tmp.path() / "p.yaml", text);
    h.args.manifest_path = h.tmp.path() / "p.yaml";
    EXPECT_EQ(h.go(), 1) << c.line;
    EXPECT_EQ(h.lines().back(), c.line);
    EXPECT_TRUE(h.rec->users.empty()) << c.line;
  }
  // Printable characters beyond ASCII, U+00A0 right after the controls among them, are no
  // control characters.
  Harness h({"--mode", "coding", "--dry-run"});
  std::string text = testing::slurp(problems);
  text.replace(text.find("id: lru-cache"), 13, "id: \"caf\u00e9\u00a0\u00ff\"");
  testing::spit(h.tmp.path() / "p.yaml", text);
  h.args.manifest_path = h.tmp.path() / "p.yaml";
  EXPECT_EQ(h.go(), 0) << (h.lines().empty() ? "" : h.lines().back());
}

TEST(BrackenfoldRun, ProblemFileMayStartWithAByteOrderMark) {
  Harness h({"--mode", "coding", "--dry-run"});
  testing::spit(h.tmp.path() / "p.yaml", "\xEF\xBB\xBF" + testing::slurp(problems));
  h.args.manifest_path = h.tmp.path() / "p.yaml";
  EXPECT_EQ(h.go(), 0) << (h.lines().empty() ? "" : h.lines().back());
}

}  // namespace
}  // namespace tindrel::brackenfold
