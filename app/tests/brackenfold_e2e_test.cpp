// Whole runs against the loopback fake provider: coding answers from an Anthropic model,
// system-design answers from an OpenAI model, through the real prompts, clients and records.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>

#include "brackenfold/library_steps.hpp"
#include "brackenfold/run.hpp"
#include "fake_provider.hpp"
#include "providers/public_bases.hpp"
#include "support/provider_streams.hpp"
#include "support/recording_console.hpp"
#include "support/temp_dir.hpp"

namespace tindrel::brackenfold {
namespace {

namespace fs = std::filesystem;
using fake_provider::Reply;

const fs::path fixtures = fs::path(TINDREL_FIXTURES) / "brackenfold";
constexpr const char* kCodingModel = "claude-sonnet-4-5";
constexpr const char* kDesignModel = "gpt-5.4";

// The model's own answer: the expected file without its "type", compact.
std::string answer_text(const std::string& fixture) {
  auto v = nlohmann::ordered_json::parse(testing::slurp(fixtures / fixture));
  v.erase("type");
  return v.dump();
}

std::vector<std::string> pieces_of(const std::string& text, std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size(); i += n) out.push_back(text.substr(i, n));
  return out;
}

struct Problem {
  std::string title, description;
};

// Title and first description line of every fixture problem, written out by hand.
std::map<std::string, Problem> coding_problems() {
  return {
      {"two-sum",
       {"Two Sum",
        "Given an array of integers nums and an integer target, return indices of the two numbers that add up to "
        "target."}},
      {"valid-parentheses",
       {"Valid Parentheses",
        "Given a string s containing just the characters '(', ')', '{', '}', '[' and ']', determine if the input "
        "string is valid."}},
      {"merge-intervals",
       {"Merge Intervals",
        "Merge all overlapping intervals and return the non-overlapping intervals that cover all input intervals."}},
      {"lru-cache",
       {"LRU Cache", "Design a data structure that follows the constraints of a Least Recently Used cache."}},
      {"a", {"Shortest", "Id that is a prefix of another."}},
      {"a-b", {"Prefixed", "Its file name sorts before the one of a."}}};
}

std::string title_case(const std::string& id) {
  std::string out;
  bool start = true;
  for (char c : id) {
    if (c == '-') {
      out += ' ';
      start = true;
      continue;
    }
    out += start ? static_cast<char>(c - 'a' + 'A') : c;
    start = false;
  }
  return out;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The manifest as the front end expects it, written without a JSON library.
std::string expected_manifest(const std::string& model, const std::vector<std::vector<std::string>>& entries) {
  std::string s = "{\n  \"generated_with\": {\n    \"date\": \"2026-12-15\",\n    \"model\": \"" + model +
                  "\"\n  },\n  \"demos\": ";
  if (entries.empty()) return s + "[]\n}";
  static const char* keys[] = {"id", "file", "title", "description", "verbosity", "level"};
  s += "[\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    s += "    {\n";
    for (std::size_t k = 0; k < entries[i].size(); ++k) {
      s += fmt::format("      \"{}\": \"{}\"{}\n", keys[k], entries[i][k], k + 1 < entries[i].size() ? "," : "");
    }
    s += i + 1 < entries.size() ? "    },\n" : "    }\n";
  }
  return s + "  ]\n}";
}

class BrackenfoldE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    providers::point_public_bases_at({fake.base_url() + "/v1", fake.base_url() + "/v1", fake.base_url()});
    ::setenv("ANTHROPIC_API_KEY", "sk-ant-test", 1);
    ::setenv("OPENAI_API_KEY", "sk-oai-test", 1);
    args.manifest_path = fixtures / "demo_problems.yaml";
    args.output_dir = tmp.path() / "demo";
  }
  int go() {
    const RunEnvironment env{console, library_steps(),
                             [] {
                               return DefaultModels{kCodingModel, kDesignModel};
                             },
                             [] { return std::string("2026-12-15"); }};
    return run(args, env);
  }
  bool has_line(const std::string& l) const {
    const auto lines = console->lines();
    return std::find(lines.begin(), lines.end(), l) != lines.end();
  }
  std::size_t lines_containing(const std::string& part) const {
    const auto lines = console->lines();
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
  }

  fake_provider::FakeProvider fake;
  testing::TempDir tmp;
  std::shared_ptr<testing::RecordingConsole> console = std::make_shared<testing::RecordingConsole>();
  Args args;
};

TEST_F(BrackenfoldE2E, FullRunWritesAnswerFilesAndManifestsByteForByte) {
  const std::string coding_answer = answer_text("coding_answer.json");
  // The Anthropic answer wraps the object in prose and a fence; the OpenAI one in white space.
  fake.script(
      "/v1/messages",
      Reply::sse(testing::claude_stream(pieces_of("Here it is:\n```json\n" + coding_answer + "\n```\nDone.", 40)), 7));
  fake.script("/v1/chat/completions",
              Reply::sse(testing::openai_stream(pieces_of("\n " + answer_text("design_answer.json") + "\n", 50)), 13));
  args.concurrency = 4;
  ASSERT_EQ(go(), 0);

  const std::string coding_file = testing::slurp(fixtures / "coding_answer.json");
  const std::string design_file = testing::slurp(fixtures / "design_answer.json");
  const auto problems = coding_problems();
  std::vector<std::vector<std::string>> coding_entries, design_entries;
  for (const auto& entry : fs::directory_iterator(args.output_dir / "coding")) {
    const std::string name = entry.path().filename().string();
    if (name == "manifest.json") continue;
    EXPECT_EQ(testing::slurp(entry.path()), coding_file) << name;
    const auto dot = name.find('.');
    const std::string pid = name.substr(0, dot);
    const std::string verbosity = name.substr(dot + 1, name.size() - dot - 6);
    ASSERT_TRUE(problems.contains(pid)) << name;
    coding_entries.push_back({pid, name, problems.at(pid).title, problems.at(pid).description, verbosity});
  }
  for (const auto& entry : fs::directory_iterator(args.output_dir / "system-design")) {
    const std::string name = entry.path().filename().string();
    if (name == "manifest.json") continue;
    EXPECT_EQ(testing::slurp(entry.path()), design_file) << name;
    const auto d1 = name.find('.');
    const auto d2 = name.find('.', d1 + 1);
    const auto d3 = name.find('.', d2 + 1);
    const std::string pid = name.substr(0, d1);
    const std::string title = title_case(pid);
    design_entries.push_back({pid, name, "Design a " + title,
                              "Design a " + lower(title) + " service. Cover scale, storage and failure handling.",
                              name.substr(d1 + 1, d2 - d1 - 1), name.substr(d2 + 1, d3 - d2 - 1)});
  }
  ASSERT_EQ(coding_entries.size(), 6u);
  ASSERT_EQ(design_entries.size(), 24u);
  auto by_file = [](const auto& a, const auto& b) { return a[1] < b[1]; };
  std::sort(coding_entries.begin(), coding_entries.end(), by_file);
  std::sort(design_entries.begin(), design_entries.end(), by_file);
  EXPECT_EQ(testing::slurp(args.output_dir / "coding" / "manifest.json"),
            expected_manifest(kCodingModel, coding_entries));
  EXPECT_EQ(testing::slurp(args.output_dir / "system-design" / "manifest.json"),
            expected_manifest(kDesignModel, design_entries));

  // What went over the wire.
  const auto claude = fake.requests_to("/v1/messages");
  ASSERT_EQ(claude.size(), 6u);
  EXPECT_EQ(claude[0].header("x-api-key"), "sk-ant-test");
  EXPECT_EQ(claude[0].header("anthropic-version"), "2023-06-01");
  const auto body = nlohmann::ordered_json::parse(claude[0].body);
  std::vector<std::string> keys;
  for (const auto& [k, v] : body.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"model", "max_tokens", "temperature", "system", "messages", "stream",
                                            "output_config"}));
  EXPECT_EQ(body["model"], kCodingModel);
  EXPECT_EQ(body["output_config"]["format"]["type"], "json_schema");
  EXPECT_TRUE(body["messages"][0]["content"][0]["text"].get<std::string>().starts_with("## Problem: "));

  const auto openai = fake.requests_to("/v1/chat/completions");
  ASSERT_EQ(openai.size(), 24u);
  EXPECT_EQ(openai[0].header("authorization"), "Bearer sk-oai-test");
  const auto obody = nlohmann::json::parse(openai[0].body);
  EXPECT_EQ(obody["response_format"]["json_schema"]["name"], "system_design_solution");
  EXPECT_EQ(obody["response_format"]["json_schema"]["strict"], true);
  EXPECT_FALSE(obody.contains("temperature"));  // a gpt-5 model takes none
  EXPECT_TRUE(obody.contains("max_completion_tokens"));
  const std::string user = obody["messages"][1]["content"];
  EXPECT_TRUE(user.starts_with("## Problem: Design a ")) << user;
  EXPECT_TRUE(user.ends_with(" service. Cover scale, storage and failure handling.\n")) << user;

  EXPECT_TRUE(has_line("  Files generated:  30"));
  EXPECT_TRUE(has_line("  Failures:         0"));
}

TEST_F(BrackenfoldE2E, HttpErrorsFailEveryTaskButTheManifestIsWritten) {
  fake.script("/v1/messages", Reply::json(500, R"({"type":"error","error":{"type":"api_error","message":"boom"}})"));
  args.mode = "coding";
  ASSERT_EQ(go(), 1);
  const std::string text =
      R"(Claude API error (500 Internal Server Error): {"type":"error","error":{"type":"api_error","message":"boom"}})";
  EXPECT_EQ(lines_containing(" FAILED: " + text), 6u);
  EXPECT_EQ(lines_containing(". coding/"), 6u);
  EXPECT_TRUE(has_line("6 failure(s):"));
  EXPECT_FALSE(has_line("  GENERATION SUMMARY"));
  EXPECT_EQ(testing::slurp(args.output_dir / "coding" / "manifest.json"), expected_manifest(kCodingModel, {}));

  fake.script("/v1/chat/completions", Reply::json(400, R"({"error":{"message":"bad schema"}})"));
  args.mode = "design";
  ASSERT_EQ(go(), 1);
  EXPECT_EQ(lines_containing(R"( FAILED: OpenAI API error: API error: 400 - {"error":{"message":"bad schema"}})"), 24u);
  EXPECT_EQ(fake.request_count("/v1/chat/completions"), 24u);  // a 400 is not retried
}

TEST_F(BrackenfoldE2E, StreamErrorsAndUnparsableAnswers) {
  Reply cut = Reply::sse(testing::claude_stream({"{\"code\":"}).substr(0, 400));
  cut.disconnect = true;
  fake.script("/v1/messages", cut);
  args.mode = "coding";
  ASSERT_EQ(go(), 1);
  EXPECT_EQ(lines_containing(" FAILED: Streaming error: Stream error: "), 6u);

  fake.script("/v1/messages",
              Reply::sse(testing::claude_stream({"{\"code\": \"x\""}) + testing::claude_error_event("Overloaded")));
  console = std::make_shared<testing::RecordingConsole>();
  ASSERT_EQ(go(), 1);
  EXPECT_EQ(lines_containing(" FAILED: Claude streaming error: Overloaded"), 6u);

  // Valid JSON that is not a coding answer.
  fake.script("/v1/messages", Reply::sse(testing::claude_stream({R"({"code": 5})"})));
  console = std::make_shared<testing::RecordingConsole>();
  ASSERT_EQ(go(), 1);
  EXPECT_EQ(lines_containing(" FAILED: Failed to parse coding solution for "), 6u);
  EXPECT_FALSE(has_line("  GENERATION SUMMARY"));
}

}  // namespace
}  // namespace tindrel::brackenfold
