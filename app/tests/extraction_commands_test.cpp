// The six extraction commands through the router, on the built-in catalogue: coding problems
// go to claude-haiku-4-5 (fallback gpt-5.4), design problems to gpt-5.2, debug and design
// enhancement to gpt-5.4 (fallback claude-opus-4-6).
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include <spdlog/sinks/base_sink.h>

#include "app_shell/router.hpp"
#include "core/log.hpp"
#include "credentials/key_resolution.hpp"
#include "extraction/extraction_rate_limit.hpp"
#include "extraction/flow.hpp"
#include "models/config.hpp"
#include "support/extraction_fakes.hpp"
#include "support/fake_app.hpp"
#include "support/temp_dir.hpp"

namespace tindrel::extraction {
namespace {

using namespace std::chrono_literals;
using fake_provider::Reply;
using nlohmann::json;
using testing::claude_answer;
using testing::kClaudePath;
using testing::kOpenAiPath;
using testing::kPngDataUrl;
using testing::openai_content;

constexpr const char* kClaudeKey = "sk-ant-env-key";
constexpr const char* kOpenAiKey = "sk-env-0123456789abcdefgh";

std::chrono::steady_clock::time_point g_now = std::chrono::steady_clock::time_point(1000s);

// Keeps the records of the extraction target.
class RecordSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<std::pair<spdlog::level::level_enum, std::string>> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(records_, {});
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& m) override {
    records_.emplace_back(m.level, std::string(m.payload.data(), m.payload.size()));
  }
  void flush_() override {}

 private:
  std::vector<std::pair<spdlog::level::level_enum, std::string>> records_;
};

std::vector<fake_provider::RecordedRequest> posts_to(const fake_provider::FakeProvider& fake, const char* path) {
  auto all = fake.requests_to(path);
  std::erase_if(all, [](const auto& r) { return r.method != "POST"; });
  return all;
}

struct Answer {
  bool ok;
  std::string text;  // the reply's JSON, or the failure message
};

Answer call(const std::string& command, const json& args) {
  auto app = std::make_shared<testing::FakeApp>();
  auto resolver = std::make_shared<testing::RecordingResolver>();
  EXPECT_TRUE(app_shell::dispatch_command({command, args, app, app->window, resolver}));
  auto [ok, reply] = resolver->wait();
  const auto value = json::parse(reply);
  EXPECT_TRUE(app->events.empty());
  return {ok, ok ? reply : value.get<std::string>()};
}

class ExtractionCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    extraction_rate_limit().set_clock([] { return g_now; });
    auto& logger = core::log::target("tindrel_app_lib::extraction");
    logger.sinks().push_back(warnings());
    logger.set_level(spdlog::level::trace);
  }
  static std::shared_ptr<RecordSink> warnings() {
    static auto sink = std::make_shared<RecordSink>();
    return sink;
  }
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    ::setenv("ANTHROPIC_API_KEY", kClaudeKey, 1);
    ::setenv("OPENAI_API_KEY", kOpenAiKey, 1);
    g_now += 10s;  // every test starts outside the last one's window
    warnings()->take();
  }
  std::vector<std::string> warning_texts() {
    std::vector<std::string> out;
    for (auto& [level, text] : warnings()->take()) {
      EXPECT_EQ(level, spdlog::level::warn);
      out.push_back(std::move(text));
    }
    return out;
  }
  // Requests to a path without the warm-ups (HEAD of the Messages path).
  std::vector<fake_provider::RecordedRequest> posts(const char* path) { return posts_to(fake, path); }
  std::size_t post_count(const char* path) { return posts(path).size(); }
  std::string model_sent(const char* path, std::size_t i = 0) {
    return json::parse(posts(path).at(i).body)["model"].get<std::string>();
  }

  testing::TempDir home;
  testing::FakeProviders providers;
  fake_provider::FakeProvider& fake = providers.fake;
};

json image_args(const char* model = "claude-sonnet-4-5") {
  return {{"imageData", kPngDataUrl}, {"model", model}, {"language", "English"}};
}
json text_args(std::string text = "Reverse a linked list.", const char* model = "claude-sonnet-4-5") {
  return {{"text", std::move(text)}, {"model", model}, {"language", "English"}};
}
json with_mode(json args, const char* mode) {
  args["mode"] = mode;
  return args;
}

TEST_F(ExtractionCommand, EachCommandReachesItsCatalogueModel) {
  struct Case {
    const char* command;
    json args;
    const char* path;
    const char* model;
    const std::string* answer;
  };
  const Case cases[] = {
      {"extract_problem", with_mode(image_args(), "coding"), kClaudePath, "claude-haiku-4-5", &testing::kProblemAnswer},
      {"extract_problem", with_mode(image_args(), "system-design"), kOpenAiPath, "gpt-5.2", &testing::kProblemAnswer},
      {"extract_problem_from_text", with_mode(text_args(), "System-Design"), kClaudePath, "claude-haiku-4-5",
       &testing::kProblemAnswer},
      {"extract_problem_from_text", with_mode(text_args(), "system-design"), kOpenAiPath, "gpt-5.2",
       &testing::kProblemAnswer},
      {"extract_debug", image_args(), kOpenAiPath, "gpt-5.4", &testing::kDebugAnswer},
      {"extract_debug_from_text", text_args(), kOpenAiPath, "gpt-5.4", &testing::kDebugAnswer},
      {"extract_design_enhance", image_args(), kOpenAiPath, "gpt-5.4", &testing::kEnhanceAnswer},
      {"extract_design_enhance_from_text", text_args(), kOpenAiPath, "gpt-5.4", &testing::kEnhanceAnswer},
  };
  for (const auto& c : cases) {
    g_now += 3s;
    fake.script(kClaudePath, Reply::json(200, claude_answer({*c.answer})));
    fake.script(kOpenAiPath, Reply::json(200, openai_content(*c.answer)));
    const std::size_t before = post_count(c.path);
    auto a = call(c.command, c.args);
    ASSERT_TRUE(a.ok) << c.command << ": " << a.text;
    ASSERT_EQ(post_count(c.path), before + 1) << c.command;
    EXPECT_EQ(model_sent(c.path, before), c.model) << c.command;
    // The reply is the kind's record written in full, keys in declaration order.
    const auto reply = nlohmann::ordered_json::parse(a.text);
    EXPECT_EQ(reply.begin().key(), c.answer == &testing::kProblemAnswer ? "problem_found" : "title") << c.command;
    const auto answer = nlohmann::ordered_json::parse(*c.answer);
    for (const auto& [key, value] : answer.items()) EXPECT_EQ(reply.at(key), value) << key;
  }
  EXPECT_EQ(post_count(kClaudePath) + post_count(kOpenAiPath), std::size(cases));
}

TEST_F(ExtractionCommand, ProblemReplyIsTheWholeRecord) {
  fake.script(kClaudePath, Reply::json(200, claude_answer({testing::kProblemAnswer})));
  auto a = call("extract_problem", with_mode(image_args(), "coding"));
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text,
            R"({"problem_found":true,"title":"Two Sum","description":"Find two numbers.","constraints":["n >= 2"],)"
            R"("examples":[{"input":"[2,7], 9","output":"[0,1]"}],"test_cases":[],"missing_info":[],)"
            R"("inferred_parts":[]})");
}

TEST_F(ExtractionCommand, ArgumentOfTheWrongTypeIsRefusedBeforeAnything) {
  auto args = with_mode(image_args(), "coding");
  args["imageData"] = 5;
  auto a = call("extract_problem", args);
  ASSERT_FALSE(a.ok);
  EXPECT_NE(a.text.find("imageData"), std::string::npos) << a.text;
  EXPECT_NE(a.text.find("extract_problem"), std::string::npos) << a.text;
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(ExtractionCommand, TextLimitComesBeforeTheRateLimit) {
  fake.script(kClaudePath, Reply::json(200, claude_answer({testing::kProblemAnswer})));
  fake.script(kOpenAiPath, Reply::json(200, openai_content(testing::kDebugAnswer)));
  std::string euro;
  for (int i = 0; i < 20'000; ++i) euro += "\xE2\x82\xAC";
  struct Case {
    const char* command;
    json args;
    std::string message;
  };
  const Case cases[] = {
      {"extract_problem_from_text", with_mode(text_args(std::string(51'201, 'x')), "coding"),
       "Clipboard text too large (51201 bytes). Maximum allowed: 51200 bytes (50KB)"},
      {"extract_problem_from_text", with_mode(text_args(euro), "coding"),
       "Clipboard text too large (60000 bytes). Maximum allowed: 51200 bytes (50KB)"},
      {"extract_debug_from_text", text_args(std::string(51'201, 'x')),
       "Text too large (51201 bytes). Maximum allowed: 51200 bytes (50KB)"},
      {"extract_design_enhance_from_text", text_args(euro),
       "Text too large (60000 bytes). Maximum allowed: 51200 bytes (50KB)"},
  };
  for (const auto& c : cases) {
    auto a = call(c.command, c.args);
    ASSERT_FALSE(a.ok) << c.command;
    EXPECT_EQ(a.text, c.message);
  }
  EXPECT_EQ(post_count(kClaudePath) + post_count(kOpenAiPath), 0u);
  // None of them started the interval: a text of exactly the limit is sent at once.
  auto a = call("extract_problem_from_text", with_mode(text_args(std::string(51'200, 'x')), "coding"));
  EXPECT_TRUE(a.ok) << a.text;
  EXPECT_EQ(post_count(kClaudePath), 1u);
}

TEST_F(ExtractionCommand, RateLimitIsSharedByAllSixAndReleasedAfterTwoSeconds) {
  fake.script(kClaudePath, Reply::json(200, claude_answer({testing::kProblemAnswer})));
  fake.script(kOpenAiPath, Reply::json(200, openai_content(testing::kDebugAnswer)));
  ASSERT_TRUE(call("extract_problem", with_mode(image_args(), "coding")).ok);

  auto refused = call("extract_debug_from_text", text_args());
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.text, "Please wait 3 seconds before making another extraction request");
  g_now += 1500ms;
  refused = call("extract_problem", with_mode(image_args(), "coding"));
  EXPECT_EQ(refused.text, "Please wait 1 seconds before making another extraction request");
  EXPECT_EQ(post_count(kOpenAiPath), 0u);

  g_now += 500ms;
  EXPECT_TRUE(call("extract_debug_from_text", text_args()).ok);
  EXPECT_EQ(post_count(kOpenAiPath), 1u);
}

// An image refused inside the request still counts as an accepted extraction.
TEST_F(ExtractionCommand, BadScreenshotFailsAfterTheRateLimit) {
  auto args = with_mode(image_args(), "coding");
  args["imageData"] = "DATA:image/png;base64,iVBORw0KGgo=";
  auto a = call("extract_problem", args);
  ASSERT_FALSE(a.ok);
  EXPECT_EQ(a.text, "Failed to decode base64: Invalid symbol 58, offset 4.");
  EXPECT_TRUE(call("extract_debug", image_args()).text.starts_with("Please wait"));
  // No extraction request went out; a connection warm-up to the user's provider may have.
  EXPECT_EQ(post_count(kClaudePath), 0u);
  EXPECT_EQ(post_count(kOpenAiPath), 0u);
}

TEST_F(ExtractionCommand, MissingKeyFailsAtOnceAndLeavesTheLimiterAlone) {
  ::unsetenv("ANTHROPIC_API_KEY");
  const auto lookup = credentials::resolve_claude_key_sync();
  ASSERT_FALSE(lookup);
  auto a = call("extract_problem", with_mode(image_args("gpt-5.4"), "coding"));
  ASSERT_FALSE(a.ok);
  EXPECT_EQ(a.text, lookup.error());
  EXPECT_TRUE(fake.requests().empty());

  // The OpenAI side still has its key and is not held back.
  fake.script(kOpenAiPath, Reply::json(200, openai_content(testing::kDebugAnswer)));
  EXPECT_TRUE(call("extract_debug", image_args()).ok);
}

TEST_F(ExtractionCommand, WarmUpTargetsTheUserProviderOnlyWhenItDiffers) {
  fake.script(kClaudePath, Reply::json(200, claude_answer({testing::kProblemAnswer})));
  fake.script("/v1/models", Reply::json(200, R"({"data":[]})"));
  ASSERT_TRUE(call("extract_problem", with_mode(image_args("claude-opus-4-6"), "coding")).ok);
  g_now += 3s;
  ASSERT_TRUE(call("extract_problem", with_mode(image_args("gpt-4.1-nano"), "coding")).ok);
  for (int i = 0; i < 6000 && fake.request_count("/v1/models") == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(fake.request_count("/v1/models"), 1u);
  // The user's model never chose the extraction model.
  EXPECT_EQ(model_sent(kClaudePath, 0), "claude-haiku-4-5");
  EXPECT_EQ(model_sent(kClaudePath, 1), "claude-haiku-4-5");
}

TEST_F(ExtractionCommand, EligibleFailureFallsBackOnce) {
  fake.script(kClaudePath, Reply::text(503, "busy"));
  fake.script(kOpenAiPath, Reply::json(200, openai_content(testing::kProblemAnswer)));
  auto a = call("extract_problem_from_text", with_mode(text_args(), "coding"));
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_EQ(json::parse(a.text)["title"], "Two Sum");
  EXPECT_EQ(post_count(kClaudePath), 1u);
  ASSERT_EQ(post_count(kOpenAiPath), 1u);
  EXPECT_EQ(model_sent(kOpenAiPath), "gpt-5.4");
  const auto user = json::parse(posts(kOpenAiPath)[0].body)["messages"][1]["content"].get<std::string>();
  EXPECT_NE(user.find("Reverse a linked list."), std::string::npos);
  EXPECT_EQ(posts(kOpenAiPath)[0].header("authorization"), std::string("Bearer ") + kOpenAiKey);
  EXPECT_EQ(warning_texts(),
            std::vector<std::string>{"Primary extraction model 'claude-haiku-4-5' failed (Claude API error (503 "
                                     "Service Unavailable): busy), falling back to 'gpt-5.4'"});
}

TEST_F(ExtractionCommand, FailedFallbackGivesItsOwnMessage) {
  fake.script(kOpenAiPath, Reply::text(500, "Internal server error"));
  fake.script(kClaudePath, Reply::text(502, "gateway"));
  auto a = call("extract_debug_from_text", text_args());
  ASSERT_FALSE(a.ok);
  EXPECT_EQ(a.text, "Claude API error (502 Bad Gateway): gateway");
  EXPECT_EQ(post_count(kOpenAiPath), 3u);  // the client's own retries
  EXPECT_EQ(post_count(kClaudePath), 1u);
  EXPECT_EQ(model_sent(kClaudePath), "claude-opus-4-6");
  EXPECT_EQ(warning_texts(), std::vector<std::string>{"Primary debug extraction model 'gpt-5.4' failed (OpenAI API "
                                                      "error: API error: 500 - Internal server error), falling back to "
                                                      "'claude-opus-4-6'"});
}

// The client's own retries end in a status whose body names no transient failure: that
// failure is the reply, the fallback model is never asked.
TEST_F(ExtractionCommand, BareTransientStatusAfterTheRetriesIsTheReply) {
  fake.script(kOpenAiPath, Reply::json(503, R"({"error": {"message": "third"}})"));
  auto a = call("extract_problem_from_text", with_mode(text_args(), "system-design"));
  ASSERT_FALSE(a.ok);
  EXPECT_EQ(a.text, R"(OpenAI API error: API error: 503 - {"error": {"message": "third"}})");
  EXPECT_EQ(post_count(kOpenAiPath), 3u);
  EXPECT_EQ(model_sent(kOpenAiPath, 2), "gpt-5.2");
  EXPECT_EQ(post_count(kClaudePath), 0u);
  EXPECT_TRUE(warning_texts().empty());
}

TEST_F(ExtractionCommand, FallbackIsNotTaken) {
  struct Case {
    const char* name;
    const char* command;
    json args;
    std::vector<std::pair<std::string, Reply>> scripts;
    const char* unset_key;
    std::string message;
  };
  const std::string refusal = testing::openai_answer({{"content", ""}, {"refusal", "No."}});
  const Case cases[] = {
      {"not eligible",
       "extract_problem",
       with_mode(image_args(), "coding"),
       {{kClaudePath, Reply::text(400, "invalid request")}},
       nullptr,
       "Claude API error (400 Bad Request): invalid request"},
      {"malformed answer",
       "extract_design_enhance_from_text",
       text_args(),
       {{kOpenAiPath, Reply::json(200, openai_content("{\"current_diagram\": "))}},
       nullptr,
       "Failed to parse design enhance extraction result: "},
      {"refusal",
       "extract_design_enhance",
       image_args(),
       {{kOpenAiPath, Reply::json(200, refusal)}},
       nullptr,
       "OpenAI refused the request: No."},
      {"empty answer",
       "extract_problem",
       with_mode(image_args(), "system-design"),
       {{kOpenAiPath, Reply::json(200, testing::openai_answer({{"content", ""}}, "stop"))}},
       nullptr,
       "OpenAI returned empty content (finish_reason: stop)"},
      {"a bare status the text does not name",
       "extract_problem",
       with_mode(image_args(), "coding"),
       {{kClaudePath, Reply::json(529, "{}")}},
       nullptr,
       "Claude API error (529 <unknown status code>): {}"},
      {"fallback provider has no key",
       "extract_problem",
       with_mode(image_args(), "coding"),
       {{kClaudePath, Reply::text(503, "busy")}},
       "OPENAI_API_KEY",
       "Claude API error (503 Service Unavailable): busy"},
  };
  for (const auto& c : cases) {
    testing::FakeProviders fresh;
    for (const auto& [path, reply] : c.scripts) fresh.fake.script(path, reply);
    if (c.unset_key) ::unsetenv(c.unset_key);
    g_now += 3s;
    auto a = call(c.command, c.args);
    ASSERT_FALSE(a.ok) << c.name;
    EXPECT_TRUE(a.text.starts_with(c.message)) << c.name << ": " << a.text;
    EXPECT_EQ(posts_to(fresh.fake, kClaudePath).size() + posts_to(fresh.fake, kOpenAiPath).size(), 1u) << c.name;
    EXPECT_TRUE(warning_texts().empty()) << c.name;
    ::setenv("OPENAI_API_KEY", kOpenAiKey, 1);
  }
}

TEST(ExtractionModel, ChosenFromTheCatalogueDefaults) {
  models::SmartDefaults d{{"coding", ""}, {"design", ""}, std::nullopt, std::nullopt, std::nullopt};
  auto all = d;
  all.coding_extraction = models::DefaultPair{"coding-x", ""};
  all.design_extraction = models::DefaultPair{"design-x", ""};
  all.extraction = models::DefaultPair{"general-x", ""};
  auto general = d;
  general.extraction = models::DefaultPair{"general-x", ""};
  struct Case {
    const models::SmartDefaults* defaults;
    ExtractionKind kind;
    const char* mode;
    const char* model;
  };
  const Case cases[] = {
      {&d, ExtractionKind::Problem, "system-design", "design"},
      {&d, ExtractionKind::Problem, "coding", "coding"},
      {&general, ExtractionKind::Problem, "", "general-x"},
      {&general, ExtractionKind::Problem, "system-design", "design"},
      {&all, ExtractionKind::Problem, "system-design", "design-x"},
      {&all, ExtractionKind::Problem, "system-design ", "coding-x"},
      {&all, ExtractionKind::DebugContext, "", "coding"},
      {&all, ExtractionKind::DesignEnhancement, "", "design"},
  };
  for (const auto& c : cases) EXPECT_EQ(extraction_model(*c.defaults, c.kind, c.mode), c.model) << c.mode;
}

}  // namespace
}  // namespace tindrel::extraction
