// The three generation commands end to end against the fake provider: prompts, schema,
// events, fallback, rate limit and their failure texts.
#include "generation/commands.hpp"

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_shell/router.hpp"
#include "generation/generated_solution.hpp"
#include "generation/generation_rate_limit.hpp"
#include "generation/user_prompts.hpp"
#include "generation_support.hpp"
#include "prompts/builtin.hpp"
#include "prompts/render.hpp"

namespace tindrel::generation::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// Every command under test gets this problem. Examples and test cases are left unset, so the user
// prompt opens with "## Problem: Two Sum" and carries only the description and one constraint.
extraction::ProblemExtraction two_sum() {
  extraction::ProblemExtraction p;
  p.problem_found = true;
  p.title = "Two Sum";
  p.description = "Find two numbers adding up to a target.";
  p.constraints = {"n <= 10^4"};
  return p;
}

// The earlier answers handed to follow-ups are parsed from the same canned texts the fake provider
// streams, so changing a text changes the record and the prompts expected from it together.
CodingSolution previous_coding() { return parse_coding_solution(kCodingAnswer).value(); }
SystemDesignSolution previous_design() { return parse_system_design_solution(kDesignAnswer).value(); }

// A typical test scripts a reply for a provider path, runs a command against app, then checks the
// reply, the request the provider received and the events app recorded. A scripted reply stays in
// force, so one script can serve several requests. Commands on the same app share a rate limiter
// that follows now(), so a test that runs a second command must first move the clock on by at
// least two seconds, unless the refusal is what it checks.
class Commands : public GenerationTest {
 protected:
  // Takes verbosity before level, while generate_solution takes level first. Both are strings, so
  // swapped arguments would still compile.
  core::Outcome generate(core::Mode mode, const std::string& model, const std::string& verbosity,
                         const std::string& level = "Mid") {
    return generate_solution(app, two_sum(), mode, model, "English", "python", level, verbosity);
  }
  // OpenAI gets the system prompt as the first message, whereas a Claude request carries it in a
  // separate "system" field. The index n counts requests to the path from zero over the whole
  // test, and clearing app.events does not reset it.
  std::string system_prompt_sent_to_openai(std::size_t n = 0) {
    return request_body("/v1/chat/completions", n)["messages"][0]["content"];
  }
  // Copies the payloads under the lock, in recorded order, so callers can examine them after it is
  // released.
  std::vector<nlohmann::json> statuses(const std::string& event) {
    std::lock_guard lock(app.mutex);
    std::vector<nlohmann::json> out;
    for (const auto& [name, payload] : app.events)
      if (name == event) out.push_back(payload);
    return out;
  }
};

TEST_F(Commands, CodingAnswerForEachVerbosity) {
  struct Case {
    const char* verbosity;
    const char* schema_name;
    prompts::TemplateId template_id;
  };
  // Only "clean" changes the schema; "explanatory" changes just the template. Matching is
  // case-sensitive, so "Clean" counts as an unknown word and gets the normal template and schema.
  const Case cases[] = {
      {"clean", "coding_solution_clean", prompts::TemplateId::CodingGenerateClean},
      {"normal", "coding_solution", prompts::TemplateId::CodingGenerate},
      {"explanatory", "coding_solution", prompts::TemplateId::CodingGenerateExplanatory},
      {"Clean", "coding_solution", prompts::TemplateId::CodingGenerate},
  };
  std::size_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.verbosity);
    now() += 3s;
    {
      // Chunks of earlier rounds would otherwise still be recorded, and the comparison with this
      // round's deltas would fail from the second round on.
      std::lock_guard lock(app.mutex);
      app.events.clear();
    }
    const auto deltas = pieces_of(kCodingAnswer, 11);
    fake.script("/v1/chat/completions", Reply::sse(openai_stream(deltas), 29));
    auto reply = generate(core::Mode::Coding, "gpt-5.4", c.verbosity);
    ASSERT_TRUE(reply) << reply.error();
    // Each provider delta must become one event, neither merged nor split, even where a cut falls
    // inside a JSON token.
    EXPECT_EQ(chunks("generate:chunk"), deltas);

    // ordered_json keeps the keys as written, so begin() is the first key of the reply. Plain json
    // sorts its keys and would put "code" ahead of "type".
    auto json = nlohmann::ordered_json::parse(*reply);
    EXPECT_EQ(json.begin().key(), "type");
    EXPECT_EQ(json["type"], "coding");
    EXPECT_EQ(json["complexity"]["time"], "O(1)");
    EXPECT_EQ(json["edge_cases"], nlohmann::json({"empty"}));

    auto body = request_body("/v1/chat/completions", n);
    EXPECT_EQ(body["response_format"]["json_schema"]["name"], c.schema_name);
    const auto* t = prompts::builtin_template(c.template_id).value();
    auto expected = prompts::render_template(t->system.content, t->meta.variables,
                                             prompts::coding_prompt_vars("English", "python"));
    EXPECT_EQ(system_prompt_sent_to_openai(n), expected.value());
    EXPECT_THAT(body["messages"][1]["content"].get<std::string>(), StartsWith("## Problem: Two Sum\n\n"));
    ++n;
  }
}

TEST_F(Commands, DesignAnswerForEachLevel) {
  std::size_t n = 0;
  // The lower-case "mid" is not refused: the level reaches the prompt variables as typed, and the
  // expected prompt is built from the same string.
  for (const char* level : {"Junior", "Mid", "Senior", "Staff", "mid"}) {
    SCOPED_TRACE(level);
    now() += 3s;
    // The "Sure." ahead of the JSON must not break the parse. Claude answers may have text around
    // the object, unlike the OpenAI answers in MalformedFinalAnswers.
    fake.script("/v1/messages", Reply::sse(claude_stream({"Sure.\n", kDesignAnswer})));
    auto reply = generate(core::Mode::SystemDesign, "claude-sonnet-4-5", "concise", level);
    ASSERT_TRUE(reply) << reply.error();
    auto json = nlohmann::ordered_json::parse(*reply);
    EXPECT_EQ(json["type"], "system_design");
    EXPECT_EQ(json["title"], "URL shortener");
    EXPECT_EQ(json["deep_dives"][0]["chosen"], "base62");

    auto body = request_body("/v1/messages", n++);
    const auto* t = prompts::builtin_template(prompts::TemplateId::DesignGenerateConcise).value();
    auto expected = prompts::render_template(t->system.content, t->meta.variables,
                                             prompts::design_prompt_vars("English", level));
    EXPECT_EQ(body["system"], expected.value());
    // "deep_dives" is a design field, so finding it shows that the design schema was sent and not
    // the coding one.
    EXPECT_EQ(body["output_config"]["format"]["schema"]["properties"].contains("deep_dives"), true);
  }
}

TEST_F(Commands, ModelIdChoosesTheProviderKey) {
  ::unsetenv("ANTHROPIC_API_KEY");
  // Without its key the command stops before sending anything and does not turn to the other
  // provider either: the count of two further down is made up by the two OpenAI runs alone.
  auto claude = generate(core::Mode::Coding, "claude-sonnet-4-5", "normal");
  EXPECT_EQ(
      claude.error(),
      "Claude API key required for model 'claude-sonnet-4-5'. Add it in Settings \u2192 LLM \u2192 Claude API Key.");
  // A call that fails for lack of a key has still used the limiter, so the clock has to move
  // before the next one.
  now() += 3s;
  // Neither "Claude-…" nor "claude" belongs to Anthropic.
  fake.script("/v1/chat/completions", Reply::sse(openai_stream({kCodingAnswer})));
  // The prefix that selects Claude is "claude-", in lower case and with the dash. The first name
  // fails on its capital and the second on the missing dash, so both use the OpenAI key.
  for (const char* model : {"Claude-sonnet-4-5", "claude"}) {
    ASSERT_TRUE(generate(core::Mode::Coding, model, "normal")) << model;
    now() += 3s;
  }
  EXPECT_EQ(fake.request_count("/v1/chat/completions"), 2u);

  ::unsetenv("OPENAI_API_KEY");
  // This call and the next run at the same clock reading, so the second still has the full two
  // seconds to wait. It also shows that the limiter comes before the key check, since the key is
  // still missing then.
  EXPECT_EQ(generate(core::Mode::Coding, "gpt-5.4", "normal").error(),
            "OpenAI API key required for model 'gpt-5.4'. Add it in Settings \u2192 LLM \u2192 OpenAI API Key.");
  // The failed request still took the slot.
  EXPECT_EQ(generate(core::Mode::Coding, "gpt-5.4", "normal").error(),
            "Rate limit: Please wait 2 seconds before generating again");
}

// The first model's stream breaks with an error event after one piece of text. That error
// qualifies for a fallback, so the command announces the switch and asks the second model from the
// start. The reply is parsed from the second model's text alone, without the fragment in front.
TEST_F(Commands, EligibleFailureFallsBackOnceWithAStatusNotice) {
  // claude-sonnet-4-5 falls back to gpt-5.4 in the catalogue.
  fake.script("/v1/messages",
              Reply::sse(claude_stream_without_stop({"{\"co"}) +
                         fake_provider::sse_event("error", R"({"type":"error","error":{"message":"Overloaded"}})")));
  fake.script("/v1/chat/completions", Reply::sse(openai_stream(pieces_of(kCodingAnswer, 40))));
  auto reply = generate(core::Mode::Coding, "claude-sonnet-4-5", "normal");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(nlohmann::json::parse(*reply)["code"], "def f(x):\n    return x");

  auto names = event_names();
  // An ASSERT, because the lines below index the first three names and would read past the end of
  // a shorter list.
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names[0], "generate:chunk");   // the first model's partial text stays
  EXPECT_EQ(names[1], "generate:status");  // then the notice, then the fallback's chunks
  EXPECT_EQ(names[2], "generate:chunk");
  auto notice = statuses("generate:status");
  ASSERT_EQ(notice.size(), 1u);
  // Plain json compares objects without regard to key order, so the order is checked separately on
  // the written text below.
  EXPECT_EQ(notice[0], nlohmann::json({{"phase", "fallback"},
                                       {"model", "gpt-5.4"},
                                       {"primary_model", "claude-sonnet-4-5"},
                                       {"error", "Claude streaming error: Overloaded"}}));
  {
    // The lock is held for as long as the iterator points into app.event_texts.
    std::lock_guard lock(app.mutex);
    auto written = std::find_if(app.event_texts.begin(), app.event_texts.end(),
                                [](const auto& e) { return e.first == "generate:status"; });
    ASSERT_NE(written, app.event_texts.end());
    EXPECT_EQ(written->second,  // the page sees the keys in this order
              R"({"phase":"fallback","model":"gpt-5.4","primary_model":"claude-sonnet-4-5",)"
              R"("error":"Claude streaming error: Overloaded"})");
  }
  EXPECT_EQ(request_body("/v1/chat/completions")["model"], "gpt-5.4");
  // The same prompts go to the fallback.
  EXPECT_EQ(system_prompt_sent_to_openai(), request_body("/v1/messages")["system"].get<std::string>());
  EXPECT_EQ(chunks("generate:chunk").front(), "{\"co");
}

TEST_F(Commands, WhenTheFallbackDoesNotHappen) {
  struct Case {
    const char* name;
    std::string model;
    Reply first;
    bool drop_openai_key;
    std::string error_start;
  };
  // Eligibility is read from the error text and not from the status number. The 529 here has the
  // body {} and no telling words, while the 529 in AFailingFallbackGivesItsOwnError contains
  // "overloaded_error" and does fall back. In the last two rows the obstacle is the target: the
  // model has no catalogue entry to name one, or the target's provider has no key. The first error
  // is then returned.
  const Case cases[] = {
      {"refusal without an eligible phrase", "claude-sonnet-4-5", Reply::json(401, R"({"error":"invalid x-api-key"})"),
       false, "Claude API error (401 Unauthorized): "},
      {"a bare status the text does not name", "claude-sonnet-4-5", Reply::json(529, "{}"), false,
       "Claude API error (529 <unknown status code>): {}"},
      {"model not in the catalogue", "claude-unlisted", Reply::json(503, "down"), false,
       "Claude API error (503 Service Unavailable): down"},
      {"fallback provider without a key", "claude-sonnet-4-5", Reply::json(503, "down"), true,
       "Claude API error (503 Service Unavailable): down"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    now() += 3s;
    // The variable stays unset for later rounds, so this row has to be last. A row after it would
    // see no fallback for lack of a key, whatever it meant to test.
    if (c.drop_openai_key) ::unsetenv("OPENAI_API_KEY");
    fake.script("/v1/messages", c.first);
    auto reply = generate(core::Mode::Coding, c.model, "normal");
    ASSERT_FALSE(reply);
    EXPECT_THAT(reply.error(), StartsWith(c.error_start));
    // Events and requests are not cleared between rounds, so both checks cover the rows run so
    // far.
    EXPECT_TRUE(statuses("generate:status").empty());
    EXPECT_EQ(fake.request_count("/v1/chat/completions"), 0u);
  }
}

TEST_F(Commands, AFailingFallbackGivesItsOwnError) {
  fake.script("/v1/messages", Reply::json(529, R"({"error":{"type":"overloaded_error"}})"));
  fake.script("/v1/chat/completions", Reply::text(400, "bad request"));
  auto reply = generate(core::Mode::Coding, "claude-opus-4-6", "normal");
  ASSERT_FALSE(reply);
  // When both models fail, the caller gets the second error. The first one appears only in the
  // status notice, which goes out before the fallback's result is known.
  EXPECT_EQ(reply.error(), "OpenAI API error: API error: 400 - bad request");
  EXPECT_EQ(statuses("generate:status").size(), 1u);
  EXPECT_EQ(fake.request_count("/v1/messages"), 1u);  // never a second fallback
}

TEST_F(Commands, DisconnectMidStreamFallsBack) {
  // At most the first 200 bytes of the stream are sent before the connection drops, which makes
  // this a transport failure and not a finished answer that fails to parse.
  auto cut = Reply::sse(openai_stream({"{\"code\":", "\"x"}).substr(0, 200));
  cut.disconnect = true;
  fake.script("/v1/chat/completions", cut);
  fake.script("/v1/messages", Reply::sse(claude_stream({kCodingAnswer})));
  auto reply = generate(core::Mode::Coding, "gpt-4.1-nano", "normal");  // falls back to claude-haiku-4-5
  ASSERT_TRUE(reply) << reply.error();
  auto notice = statuses("generate:status");
  ASSERT_EQ(notice.size(), 1u);
  EXPECT_EQ(notice[0]["model"], "claude-haiku-4-5");
  EXPECT_THAT(notice[0]["error"].get<std::string>(), StartsWith("Streaming error: HTTP request failed: "));
  // Claude's Messages API requires max_tokens, so the request has to carry it even when it
  // replaces an OpenAI call.
  EXPECT_EQ(request_body("/v1/messages")["max_tokens"], 16000);
}

TEST_F(Commands, MalformedFinalAnswers) {
  // OpenAI text is read as it came: anything after the object is refused.
  fake.script("/v1/chat/completions", Reply::sse(openai_stream({kCodingAnswer, " trailing"})));
  auto trailing = generate(core::Mode::Coding, "gpt-5.4", "normal");
  ASSERT_FALSE(trailing);
  EXPECT_THAT(trailing.error(), StartsWith("Failed to parse coding solution: "));
  EXPECT_THAT(trailing.error(), HasSubstr(". Content: {\"code\""));
  EXPECT_TRUE(statuses("generate:status").empty());  // a parse failure never falls back

  // A long answer's content is cut to 500 bytes.
  now() += 3s;
  // This is valid JSON that lacks the other design fields. Its opening takes 10 bytes, so the 500
  // bytes kept are those and 490 of the 700 x's.
  const std::string long_answer = R"({"title":")" + std::string(700, 'x') + "\"}";
  fake.script("/v1/chat/completions", Reply::sse(openai_stream({long_answer})));
  auto design = generate(core::Mode::SystemDesign, "gpt-5.4", "normal");
  ASSERT_FALSE(design);
  EXPECT_THAT(design.error(), StartsWith("Failed to parse system design solution: "));
  EXPECT_THAT(design.error(), HasSubstr(". Content: " + long_answer.substr(0, 500)));
  // One byte more must not appear, which pins the cut at exactly 500.
  EXPECT_THAT(design.error(), Not(HasSubstr(long_answer.substr(0, 501))));
}

TEST_F(Commands, LongAnswersReplyAsTheirRecordsWritten) {
  // An answer of megabytes is read and written with its long string held once: the reply and
  // the failures are those of the answer read whole.
  std::string code;
  while (code.size() < (std::size_t{1} << 20) + 100) code += R"(    total += step  # \u00e9 \"q\" \/ \ud83d\ude00\n)";
  // The j delimiter is needed because "O(n)" contains a parenthesis followed by a quote, which
  // would end a plain raw string.
  const std::string tail =
      R"j(,"complexity":{"time":"O(n)","time_explanation":"one pass","space":"O(1)","space_explanation":"none"}})j";
  struct Case {
    const char* what;
    std::string answer;
    bool reads;
  };
  // In the second row \x is not a JSON escape, and it comes after more than a mebibyte of sound
  // text, so the fault shows only at the far end of the string. The third row is well formed but
  // has no "complexity".
  const Case cases[] = {
      {"a coding answer", R"({"code":")" + code + "\"" + tail, true},
      {"a fault in the long string", R"({"code":")" + code + R"(\x")" + tail, false},
      {"a field missing after it", R"({"code":")" + code + R"("})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    now() += 3s;
    fake.script("/v1/chat/completions", Reply::sse(openai_stream(pieces_of(c.answer, 8000))));
    auto reply = generate(core::Mode::Coding, "gpt-5.4", "normal");
    // Parsing the whole answer directly gives the yardstick for both the reply and the error text.
    // Checking it against the table first keeps a row from passing through the wrong branch.
    auto record = parse_coding_solution(c.answer);
    ASSERT_EQ(record.has_value(), c.reads);
    if (c.reads) {
      ASSERT_TRUE(reply) << reply.error().substr(0, 300);
      // Compared inside EXPECT_TRUE because EXPECT_EQ would print both huge strings on a mismatch.
      EXPECT_TRUE(*reply == serialize_generated_solution(GeneratedSolution{*record}));
    } else {
      ASSERT_FALSE(reply);
      EXPECT_EQ(reply.error(),
                "Failed to parse coding solution: " + record.error() + ". Content: " + c.answer.substr(0, 500));
    }
  }
}

TEST(RateLimit, TwoSecondWindow) {
  struct Case {
    std::chrono::milliseconds second_after;
    const char* second_result;  // empty: accepted
  };
  // The wait is stated in whole seconds, rounded up: after 500 ms 1.5 s remain and the text says
  // 2, after 1999 ms a single millisecond remains and it says 1. At exactly 2000 ms the window is
  // over.
  const Case cases[] = {
      {500ms, "Rate limit: Please wait 2 seconds before generating again"},
      {1500ms, "Rate limit: Please wait 1 second before generating again"},
      {1999ms, "Rate limit: Please wait 1 second before generating again"},
      {2000ms, ""},
  };
  for (const auto& c : cases) {
    // The limiter's clock reads t by reference, so moving t moves its time. Starting at the
    // clock's zero point also shows that the first call is accepted whatever the reading.
    std::chrono::steady_clock::time_point t{};
    GenerationRateLimiter limiter([&] { return t; });
    ASSERT_TRUE(limiter.check());
    t += c.second_after;
    auto second = limiter.check();
    if (*c.second_result == '\0') {
      EXPECT_TRUE(second) << c.second_after.count();
    } else {
      ASSERT_FALSE(second);
      EXPECT_EQ(second.error(), c.second_result);
    }
  }
}

// Accepted at 0 ms, refused at 1500 ms, accepted at 2100 ms. Had the refusal restarted the window,
// only 600 ms would have passed and the last check would fail.
TEST(RateLimit, ARefusalDoesNotMoveTheWindow) {
  std::chrono::steady_clock::time_point t{};
  GenerationRateLimiter limiter([&] { return t; });
  EXPECT_TRUE(limiter.check());
  t += 1500ms;
  EXPECT_FALSE(limiter.check());
  t += 600ms;
  EXPECT_TRUE(limiter.check());
}

// The three commands draw on one limiter. Generation takes the slot at 0 s, both follow-ups are
// refused at 1 s without taking it, and at 2 s the debug call goes through.
TEST_F(Commands, FollowUpsShareTheLimiter) {
  fake.script("/v1/chat/completions", Reply::sse(openai_stream({kCodingAnswer})));
  ASSERT_TRUE(generate(core::Mode::Coding, "gpt-5.4", "normal"));
  now() += 1s;
  EXPECT_EQ(debug_solution(app, previous_coding(), two_sum(), "gpt-5.4", "English", "python").error(),
            "Rate limit: Please wait 1 second before generating again");
  EXPECT_EQ(enhance_solution(app, previous_design(), two_sum(), "gpt-5.4", "English", "Mid").error(),
            "Rate limit: Please wait 1 second before generating again");
  now() += 1s;
  EXPECT_TRUE(debug_solution(app, previous_coding(), two_sum(), "gpt-5.4", "English", "python"));
}

TEST_F(Commands, DebugSendsThePreviousCodeUnderTheFullSchema) {
  auto previous = previous_coding();
  // The missing explanation must not lead to the clean schema: the request below still names
  // "coding_solution", so the new answer has to explain itself.
  previous.explanation.clear();  // an answer made at the clean verbosity
  fake.script("/v1/chat/completions", Reply::sse(openai_stream(pieces_of(kCodingAnswer, 9))));
  // German and rust differ from the values generate() passes, so a command that ignored its
  // arguments would fail the prompt check.
  auto reply = debug_solution(app, previous, two_sum(), "gpt-5.4", "German", "rust");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(nlohmann::json::parse(*reply)["type"], "coding");
  EXPECT_EQ(chunks("debug:chunk"), pieces_of(kCodingAnswer, 9));
  EXPECT_TRUE(chunks("generate:chunk").empty());

  auto body = request_body("/v1/chat/completions");
  EXPECT_EQ(body["response_format"]["json_schema"]["name"], "coding_solution");
  EXPECT_EQ(body["messages"][1]["content"], build_debug_prompt(previous, two_sum()));
  const auto* t = prompts::builtin_template(prompts::TemplateId::CodingDebug).value();
  EXPECT_EQ(body["messages"][0]["content"], prompts::render_template(t->system.content, t->meta.variables,
                                                                     prompts::coding_prompt_vars("German", "rust"))
                                                .value());
}

TEST_F(Commands, EnhanceSendsThePreviousDesignAndFallsBackUnderItsOwnName) {
  fake.script("/v1/chat/completions", Reply::text(500, "Internal server error"));
  // The code fence arrives as separate deltas. It is dropped for parsing, yet the page still gets
  // all three pieces as chunks.
  fake.script("/v1/messages", Reply::sse(claude_stream({"```json\n", kDesignAnswer, "\n```"})));
  auto reply = enhance_solution(app, previous_design(), two_sum(), "gpt-5.2", "English", "Staff");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(nlohmann::json::parse(*reply)["type"], "system_design");
  // The 500 is tried three times on the first model before the fallback starts, and the repeats
  // send no notice of their own.
  EXPECT_EQ(fake.request_count("/v1/chat/completions"), 3u);  // two repeats
  auto notice = statuses("enhance:status");
  ASSERT_EQ(notice.size(), 1u);
  EXPECT_EQ(notice[0]["model"], "claude-sonnet-4-5");
  EXPECT_EQ(notice[0]["error"], "OpenAI API error: API error: 500 - Internal server error");
  EXPECT_TRUE(statuses("generate:status").empty());
  EXPECT_EQ(chunks("enhance:chunk").size(), 3u);

  auto body = request_body("/v1/messages");
  // A Claude user message holds a list of content blocks, so the prompt sits in the first block's
  // text and not directly in "content" as with OpenAI.
  EXPECT_EQ(body["messages"][0]["content"][0]["text"], build_enhance_prompt(previous_design(), two_sum()));
  EXPECT_THAT(body["messages"][0]["content"][0]["text"].get<std::string>(), HasSubstr("### Title: URL shortener"));
  const auto* t = prompts::builtin_template(prompts::TemplateId::DesignEnhance).value();
  EXPECT_EQ(body["system"], prompts::render_template(t->system.content, t->meta.variables,
                                                     prompts::design_prompt_vars("English", "Staff"))
                                .value());
}

// OpenAI errors show the number and the body but not the status's name, so this 503 gives no
// eligible phrase and there is no fallback. The body is quoted as received.
TEST_F(Commands, AFollowUpKeepsABareStatusAsItsError) {
  fake.script("/v1/chat/completions", Reply::json(503, R"({"error": {"message": "third"}})"));
  auto reply = debug_solution(app, previous_coding(), two_sum(), "gpt-5.4", "English", "python");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), R"(OpenAI API error: API error: 503 - {"error": {"message": "third"}})");
  EXPECT_EQ(fake.request_count("/v1/messages"), 0u);
  EXPECT_TRUE(statuses("debug:status").empty());
}

TEST_F(Commands, FollowUpParseFailuresNameTheCommand) {
  fake.script("/v1/chat/completions", Reply::sse(openai_stream({R"({"code":"x"})"})));
  EXPECT_THAT(debug_solution(app, previous_coding(), two_sum(), "gpt-5.4", "English", "python").error(),
              StartsWith("Failed to parse debug solution: missing field `complexity`"));
  // The failed parse had already used the slot. The same scripted answer then serves the enhance
  // call, where it lacks the design fields.
  now() += 3s;
  EXPECT_THAT(enhance_solution(app, previous_design(), two_sum(), "gpt-5.4", "English", "Mid").error(),
              StartsWith("Failed to parse enhanced solution: "));
}

// Through the router, as the page calls it.
TEST_F(Commands, RouterRunsTheCommandAndRefusesBadArgumentsBeforeTheLimiter) {
  auto shared_app = std::make_shared<tindrel::testing::FakeApp>();
  // A true result from dispatch_command means only that the command was taken on, as it is for the
  // bad mode too. Success or failure comes through the resolver, and wait() returns it with the
  // text.
  auto call = [&](const char* command, nlohmann::json args) {
    auto resolver = std::make_shared<tindrel::testing::RecordingResolver>();
    EXPECT_TRUE(app_shell::dispatch_command({command, std::move(args), shared_app, shared_app->window, resolver}));
    return resolver->wait();
  };
  const auto problem = nlohmann::json::parse(R"({"problem_found":true,"title":"T","description":"D"})");
  // The mode is matched exactly: "System-Design" is refused for its capitals, and the message
  // names the argument.
  nlohmann::json args = {{"problem", problem},    {"mode", "System-Design"},         {"model", "gpt-5.4"},
                         {"language", "English"}, {"programmingLanguage", "python"}, {"designLevel", "Mid"},
                         {"verbosity", "normal"}};
  auto [bad_ok, bad] = call("generate_solution", args);
  EXPECT_FALSE(bad_ok);
  EXPECT_THAT(bad, HasSubstr("mode"));

  fake.script("/v1/chat/completions", Reply::sse(openai_stream(pieces_of(kCodingAnswer, 5))));
  args["mode"] = "coding";
  auto [ok, reply] = call("generate_solution", args);  // not refused by the limiter: the bad call took no slot
  ASSERT_TRUE(ok) << reply;
  EXPECT_EQ(nlohmann::json::parse(reply)["type"], "coding");
  std::lock_guard lock(shared_app->mutex);
  // One event for each delta and nothing else, so the refused call sent none.
  EXPECT_EQ(shared_app->events.size(), pieces_of(kCodingAnswer, 5).size());

  // A design answer is no previous coding answer.
  auto [debug_ok, debug] = call("debug_solution", {{"previousSolution", nlohmann::json::parse(kDesignAnswer)},
                                                   {"newProblem", problem},
                                                   {"model", "gpt-5.4"},
                                                   {"language", "English"},
                                                   {"programmingLanguage", "python"}});
  // The coding run has just taken the slot, yet the error names the argument and not a wait, so
  // arguments are read before the limiter is asked.
  EXPECT_FALSE(debug_ok);
  EXPECT_THAT(debug, HasSubstr("previousSolution"));
}

}  // namespace
}  // namespace tindrel::generation::test
