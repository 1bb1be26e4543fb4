/*
 * Tests the client from the inside out: the bytes of requests, the reading of answers and their
 * complaints, the splitting of event streams, and then whole calls against a fake HTTP provider.
 * The wire and stream-splitting tests call the functions directly and need no server. Those on the
 * `OpenAi` fixture script replies on the fake, make a call, and then check both the result and the
 * requests the fake recorded. Time checks on retries are lower bounds, so a slow machine does not
 * fail them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

#include <fmt/format.h>

#include "fake_provider.hpp"
#include "tdrl_openai_client/client.hpp"

namespace tdrl_openai_client {
namespace {

using fake_provider::FakeProvider;
using fake_provider::Reply;
using fake_provider::sse_data;
using fake_provider::with_doubling_deadline;
using std::chrono::milliseconds;
// Time-outs of calls that should succeed only end a hang: no sound call nears them.
constexpr milliseconds kHangGuard{120'000};

// A complete answer with every field the reader requires; it serves both as direct input to the
// reader and as the fake's good reply.
const char* kAnswer = R"({"id":"c1","object":"chat.completion","created":1,"model":"gpt-4.1-nano",)"
                      R"("choices":[{"index":0,"message":{"role":"assistant","content":"hi"},"finish_reason":"stop"}],)"
                      R"("usage":{"prompt_tokens":1,"completion_tokens":2,"total_tokens":3}})";

// The content goes through a JSON dump so that quotes and control characters arrive escaped. There
// is no `finish_reason`, which a stream choice may leave out.
std::string chunk(const std::string& content) {
  return R"({"id":"c","object":"chat.completion.chunk","created":1,"model":"m","choices":[{"index":0,"delta":{"content":)" +
         nlohmann::json(content).dump() + "}}]}";
}

// GoogleTest builds a new fixture for each test, so scripts and recorded requests do not carry
// over from one test to the next. Within one test they do add up.
class OpenAi : public ::testing::Test {
 protected:
  OpenAiClient client(std::uint32_t max_retries = 2, milliseconds timeout = kHangGuard) {
    return client_of(fake, max_retries, timeout);
  }
  // Static and given its provider, so that a test can run against a fake of its own instead of the
  // fixture's.
  static OpenAiClient client_of(const FakeProvider& provider, std::uint32_t max_retries, milliseconds timeout) {
    ClientConfig c = new_client_config("sk-test");
    c.base_url = provider.base_url() + "/v1";
    c.max_retries = max_retries;
    c.timeout = timeout;
    // Short, to keep the retry tests quick; the test of doubling waits counts on exactly this
    // value.
    c.retry_delay = milliseconds(20);
    // `value()` throws if the configuration is refused, which ends the test at once.
    return client_new(std::move(c)).value();
  }
  std::vector<ChatMessage> messages() { return {system_message("sys"), user_message("hello")}; }
  FakeProvider fake;
};

// The model's name decides which parameters are sent. The listed gpt-5, o1 and o3 names get
// `max_completion_tokens` and no temperature; o4-mini and the gpt-4 names keep `temperature` and
// `max_tokens`. The short names "g" and "gpt-" must fall into the second group as well.
TEST(OpenAiWire, RequestKeysInOrderAndModelParameters) {
  struct Case {
    const char* model;
    const char* body;
  };
  const char* msgs = R"("messages":[{"role":"user","content":"q"}])";
  std::vector<Case> cases = {
      {"gpt-4.1-nano", R"(,"stream":false,"temperature":0.7,"max_tokens":32123})"},
      {"gpt-4o", R"(,"stream":false,"temperature":0.7,"max_tokens":32123})"},
      {"o4-mini", R"(,"stream":false,"temperature":0.7,"max_tokens":32123})"},
      {"g", R"(,"stream":false,"temperature":0.7,"max_tokens":32123})"},
      {"gpt-", R"(,"stream":false,"temperature":0.7,"max_tokens":32123})"},
      {"gpt-5", R"(,"stream":false,"max_completion_tokens":32123})"},
      {"gpt-5-mini", R"(,"stream":false,"max_completion_tokens":32123})"},
      {"o1-mini", R"(,"stream":false,"max_completion_tokens":32123})"},
      {"o3-mini", R"(,"stream":false,"max_completion_tokens":32123})"},
  };
  for (const auto& c : cases) {
    auto p = new_chat_request(c.model);
    // Set for every model, so its absence from the gpt-5 body shows that it was dropped and not
    // merely unset. The float must also come out as 0.7, not in its widened form.
    p.temperature = 0.7f;
    auto body = write_request(build_wire_request({user_message("q")}, p, false));
    // Doubled braces stand for one literal brace in a fmt string. The closing brace of the body
    // comes from the case's own text.
    EXPECT_EQ(body, fmt::format(R"({{"model":"{}",{}{})", c.model, msgs, c.body)) << c.model;
  }
}

TEST(OpenAiWire, BareRequestFloatsSchemaAndImages) {
  // Unset options must leave no key behind, while an empty message list is still written as [].
  ChatCompletionRequest bare;
  bare.model = "m";
  bare.stream = true;
  EXPECT_EQ(write_request(bare), R"({"model":"m","messages":[],"stream":true})");

  // The schema has "b" before "a" on purpose: its key order must survive, where a sorting JSON
  // type would swap the two.
  auto p = with_json_schema(new_chat_request("gpt-4.1-nano"), "problem_extraction",
                            nlohmann::ordered_json::parse(R"({"type":"object","b":1,"a":2})"));
  // Zero is a set value, so it has to appear as 0.0 and not vanish like an unset option.
  p.temperature = 0.0f;
  p.top_p = 0.2f;
  auto msg = user_message_with_images("look \x01/\"", {image_content_part("\x01\x02\x03\x04", "image/png")});
  EXPECT_EQ(write_request(build_wire_request({system_message("s"), msg}, p, false)),
            R"({"model":"gpt-4.1-nano","messages":[{"role":"system","content":"s"},)"
            R"({"role":"user","content":[{"type":"text","text":"look \u0001/\""},)"
            R"({"type":"image_url","image_url":{"url":"data:image/png;base64,AQIDBA==","detail":"high"}}]}],)"
            R"("stream":false,"temperature":0.0,"max_tokens":32123,"top_p":0.2,)"
            R"("response_format":{"type":"json_schema","json_schema":{"name":"problem_extraction",)"
            R"("schema":{"type":"object","b":1,"a":2},"strict":true}}})");
}

TEST(OpenAiWire, ReadingAnswers) {
  struct Case {
    std::string text;
    bool ok;
    std::string fault;  // part of the complaint
  };
  std::string head = R"("id":"x","object":"o","created":1,"model":"m",)";
  std::string usage = R"("usage":{"prompt_tokens":1,"completion_tokens":2,"total_tokens":3})";
  // Wraps one choice in an otherwise complete answer, so that a complaint can only be about that
  // choice.
  auto with_choice = [&](const std::string& choice) {
    return "{" + head + R"("choices":[)" + choice + "]," + usage + "}";
  };
  // 4294967296 is one more than a u32 holds. The case with the repeated `id` lacks other required
  // fields too, yet the repeated key is what must be reported. After the closing brace, white
  // space is accepted and a second value is not.
  std::vector<Case> cases = {
      {kAnswer, true, ""},
      {"{" + head + R"("choices":[],)" + usage + "}", true, ""},
      {"{" + head + R"("choices":[])" + "}", false, "missing field `usage`"},
      {"{" + head + R"("choices":[],"usage":{"prompt_tokens":1,"completion_tokens":2}})", false,
       "missing field `total_tokens`"},
      {with_choice(R"({"index":0,"message":{"role":"a","content":"x"},"finish_reason":null})"), false,
       "invalid type: null"},
      {with_choice(R"({"index":4294967296,"message":{"role":"a"},"finish_reason":"s"})"), false, "expected u32"},
      {R"({"id":"x","id":"y"})", false, "duplicate field `id`"},
      {R"({"id":"x","object":"o","created":-1,"model":"m","choices":[],)" + usage + "}", false, "expected u64"},
      {R"({"id":"x","object":"o","created":1.5,"model":"m","choices":[],)" + usage + "}", false, "floating point"},
      {std::string(kAnswer) + " {}", false, "invalid JSON"},
      {std::string(kAnswer) + " \r\n\t", true, ""},
  };
  for (const auto& c : cases) {
    auto r = read_response(c.text);
    EXPECT_EQ(r.has_value(), c.ok) << c.text;
    // The second half of the condition keeps `error()` from being called on a result that has a
    // value.
    if (!c.ok && !r) {
      EXPECT_NE(r.error().find(c.fault), std::string::npos) << r.error();
      EXPECT_NE(r.error().find(" at line "), std::string::npos) << r.error();
      // Messages of nlohmann's own speak of a parse error; that wording must not reach the caller.
      EXPECT_EQ(r.error().find("parse"), std::string::npos) << r.error();
    }
  }
}

// The position is that of the value the complaint is about (for a missing field, the end of its
// object), found on the way to it: a field of the same name elsewhere does not stand in for it.
TEST(OpenAiWire, ComplaintsNameTheLineAndColumnOfTheirValue) {
  auto answer = [](const std::string& second_choice, const std::string& model = R"("m")") {
    return "{\n  \"id\": \"x\", \"object\": \"o\", \"created\": 1, \"model\": " + model + ",\n  \"choices\": [\n" +
           R"(    {"index": 0, "message": {"role": "a", "content": "x"}, "finish_reason": "s"},)" + "\n    " +
           second_choice + "\n  ],\n" +
           R"(  "usage": {"prompt_tokens": 1, "completion_tokens": 2, "total_tokens": 3})" + "\n}";
  };
  struct Case {
    std::string text;
    std::string error;
  };
  for (
      const auto& c : {
          // The column is that of a value's last character. Here the closing brace of `message` is
          // the 44th character; in the next case the string "1" fills columns 15 to 17, so 17 is
          // named. In the third, an "index" inside `extra` must not be taken for the choice's own,
          // whose value ends at column 57.
          Case{answer(R"({"index": 1, "message": {"content": "y"}, "finish_reason": "s"})"),
               "missing field `role` at line 5 column 44"},
          Case{answer(R"({"index": "1", "message": {"role": "a"}, "finish_reason": "s"})"),
               "invalid type: string \"1\", expected u32 at line 5 column 17"},
          Case{
              answer(
                  R"({"extra": {"index": "z", "message": {}}, "index": "1", "message": {"role": "a"}, "finish_reason": "s"})"),
              "invalid type: string \"1\", expected u32 at line 5 column 57"},
          Case{answer(R"({"index": 1, "message": {"role": "a"}, "finish_reason": "s"})", "true"),
               "invalid type: boolean `true`, expected a string at line 2 column 55"},
      }) {
    auto r = read_response(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.error);
  }
}

// The whole text is checked before any field is read: a fault anywhere, in a member nobody
// reads too, is refused first, in the parser's own words and quoting the bytes it read.
TEST(OpenAiWire, TextFaultsComeFirstInTheParsersWords) {
  struct Case {
    std::string text;
    std::string error;
  };
  for (const auto& c : {
           Case{R"({"id":"abc"x})",
                "invalid JSON (invalid literal; last read: '\"abc\"x'; expected '}') at line 1 column 12"},
           Case{"{\"id\":\"x\",\n \"extra\":[1,}",
                "invalid JSON (unexpected '}'; expected '[', '{', or a literal) at line 2 column 13"},
           Case{R"({"extra":{"b":1,"b":2},"id":"x"})", "duplicate field `b` at line 1 column 19"},
           Case{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
       }) {
    auto r = read_response(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(OpenAiWire, RefusalAndNullContentReadAsEmptyContent) {
  std::string t = R"({"id":"x","object":"o","created":1,"model":"m","choices":[{"index":0,"message":)"
                  R"({"role":"assistant","content":null,"refusal":"no"},"finish_reason":"stop"}],)"
                  R"("usage":{"prompt_tokens":1,"completion_tokens":2,"total_tokens":3}})";
  auto r = read_response(t);
  ASSERT_TRUE(r) << r.error();
  // The record has no null content: callers see an empty string and find the reason in `refusal`.
  EXPECT_EQ(r->choices[0].message.content, "");
  EXPECT_EQ(r->choices[0].message.refusal, "no");
}

TEST(OpenAiWire, StreamChunks) {
  // The choice's `refusal` is a number and `usage` is empty, but neither is read from a chunk, so
  // they do no harm.
  auto ok = read_stream_chunk(
      R"({"id":"c","object":"o","created":1,"model":"m","choices":[{"index":0,"delta":{},"finish_reason":null,"refusal":1}],"usage":{}})");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_FALSE(ok->choices[0].delta.content);
  EXPECT_FALSE(ok->choices[0].finish_reason);
  // A choice without `delta` fails, and so does a chunk without `object` in the next check.
  EXPECT_FALSE(read_stream_chunk(R"({"id":"c","object":"o","created":1,"model":"m","choices":[{"index":0}]})"));
  EXPECT_FALSE(read_stream_chunk(R"({"id":"c","created":1,"model":"m","choices":[]})"));
}

TEST(OpenAiSse, BlocksLinesAndPrefixes) {
  std::string buffer;
  std::vector<std::expected<StreamChunk, ClientError>> out;
  // The unfinished rest stays in `buffer` between calls, so the blank line that completes the
  // event may come in a later piece.
  parse_sse_chunks(buffer, "data: " + chunk("a"), out);
  EXPECT_TRUE(out.empty()) << "no blank line yet";
  parse_sse_chunks(buffer, "\n\n", out);
  ASSERT_EQ(out.size(), 1u);
  // A doubled "data: " prefix is accepted, while "data:" without the space is skipped, as are
  // comments and other fields. New items are appended, so `out` grows from one to two.
  parse_sse_chunks(buffer, "data: data: " + chunk("b") + "\n\ndata:" + chunk("skipped") + "\n\n: comment\nevent: x\n\n",
                   out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1]->choices[0].delta.content, "b");
  // [DONE] gives no item and does not stop the splitting: the chunk behind it is still read, with
  // its trailing CR tolerated. An empty payload is an event whose JSON cannot be read, so it
  // becomes an error item.
  parse_sse_chunks(buffer, "data: [DONE]\n\ndata: " + chunk("after") + "\r\n\ndata: \n\n", out);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[2]->choices[0].delta.content, "after");
  ASSERT_FALSE(out[3]);
  EXPECT_EQ(out[3].error().kind(), ClientError::Kind::Json);
  out.clear();
  // An event ends at two LFs in a row, and here a CR stands between them. Streams with CR LF lines
  // are tested through the client in StreamYieldsChunksThenEnds.
  parse_sse_chunks(buffer, "data: " + chunk("crlf") + "\r\n\r\n", out);
  EXPECT_TRUE(out.empty()) << "\\r\\n\\r\\n holds no blank line";
}

TEST(OpenAiSse, AnEventWithoutEndIsBounded) {
  std::string buffer;
  std::vector<std::expected<StreamChunk, ClientError>> out;
  // 256 of these pieces make 16 MiB.
  const std::string piece(64 * 1024, 'x');
  std::size_t fed = 0;
  bool open = true;
  // Fed as a stream that never ends a line: a linear scan keeps this quick.
  while (open && fed <= kMaxEventBytes) {
    open = parse_sse_chunks(buffer, piece, out);
    fed += piece.size();
  }
  EXPECT_FALSE(open);
  // Exactly the limit is still accepted, and the piece that goes past it, the 257th, closes the
  // stream.
  EXPECT_EQ(fed, kMaxEventBytes + piece.size());
  ASSERT_EQ(out.size(), 1u);
  ASSERT_FALSE(out[0]);
  EXPECT_EQ(out[0].error().text(), "HTTP request failed: error reading response body: a stream event exceeds 16 MiB");
  // The collected bytes are dropped along with the event, so a refused stream does not keep 16 MiB
  // in memory.
  EXPECT_TRUE(buffer.empty());
}

TEST(OpenAiClientNew, RefusesControlBytesInTheKey) {
  // The NUL case gives its length explicitly, because a plain literal would end before that byte.
  for (const std::string& key : std::vector<std::string>{"a\nb", "a\rb", std::string("a\0", 2), "a\x7f"}) {
    auto c = client_new(new_client_config(key));
    ASSERT_FALSE(c);
    // The status is 0 because the key is refused before any request is made.
    EXPECT_EQ(c.error().text(), "API error: 0 - Invalid API key format");
  }
  // A tab and bytes above 0x7F are accepted, so the check covers less than everything outside
  // printable ASCII.
  EXPECT_TRUE(client_new(new_client_config("tab\tand\xC3\xA9")));
}

TEST_F(OpenAi, WholeAnswerRequestBytes) {
  fake.script("/v1/chat/completions", Reply::json(200, kAnswer));
  auto r = chat_completion(client(), messages(), new_chat_request("gpt-4.1-nano"));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->choices[0].message.content, "hi");
  auto rec = fake.requests_to("/v1/chat/completions").at(0);
  EXPECT_EQ(rec.method, "POST");
  EXPECT_EQ(rec.header("authorization"), "Bearer sk-test");
  EXPECT_EQ(rec.header("content-type"), "application/json");
  // The caller set no options, so the temperature of 0.2 and the 32123 tokens are the defaults of
  // `new_chat_request`.
  EXPECT_EQ(rec.body, R"({"model":"gpt-4.1-nano","messages":[{"role":"system","content":"sys"},)"
                      R"({"role":"user","content":"hello"}],"stream":false,"temperature":0.2,"max_tokens":32123})");
}

TEST_F(OpenAi, RetriesServerErrorsWithDoublingWaits) {
  // The replies are used in order, one for each request; 503 and 429 both lead to a repeat.
  fake.script("/v1/chat/completions",
              {Reply::json(503, "busy1"), Reply::json(429, "busy2"), Reply::json(200, kAnswer)});
  auto r = chat_completion(client(2), messages(), default_request());
  ASSERT_TRUE(r) << r.error().text();
  auto made = fake.requests_to("/v1/chat/completions");
  ASSERT_EQ(made.size(), 3u);
  // Each repeat comes after its wait at the earliest: 20 ms, then 40 ms.
  EXPECT_GE(made[1].received_us - made[0].received_us, 20'000);
  // The time stamps are in microseconds. The second wait is twice the configured 20 ms.
  EXPECT_GE(made[2].received_us - made[1].received_us, 40'000);
}

TEST_F(OpenAi, RetryLimits) {
  struct Case {
    std::uint32_t max_retries;
    int status;
    std::size_t attempts;
  };
  // Server errors cost max_retries + 1 attempts: 3 for a limit of 2, and 1 for a limit of 0. The
  // statuses 400, 401 and 404 are final at once, even with four repeats allowed.
  for (auto c :
       {Case{0, 503, 1}, Case{2, 503, 3}, Case{2, 500, 3}, Case{2, 400, 1}, Case{2, 404, 1}, Case{4, 401, 1}}) {
    // A single scripted reply answers every attempt of its case, and the next case's script takes
    // its place.
    fake.script("/v1/chat/completions", Reply::json(c.status, "body " + std::to_string(c.status)));
    // The fake keeps counting across the cases, so the attempts are the difference.
    std::size_t before = fake.request_count("/v1/chat/completions");
    auto r = chat_completion(client(c.max_retries), messages(), default_request());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), fmt::format("API error: {} - body {}", c.status, c.status));
    EXPECT_EQ(fake.request_count("/v1/chat/completions") - before, c.attempts) << c.status;
  }
}

// Every attempt has the whole time-out: a server that never answers costs max_retries + 1 of
// them, and refusals that come late leave the repeats their own full time.
TEST_F(OpenAi, EveryAttemptHasTheWholeTimeOut) {
  using Clock = std::chrono::steady_clock;
  struct Case {
    const char* name;
    // Takes the time-out because the delays must scale with it when a round is repeated with a
    // longer one.
    std::function<std::vector<Reply>(milliseconds timeout)> replies;
    std::size_t attempts;
    bool succeeds;
  };
  const std::vector<Case> cases = {
      {"never answers",
       [](milliseconds) { return std::vector{Reply::delayed(kHangGuard * 5, Reply::json(200, kAnswer))}; }, 3, false},
      {"late refusals",
       [](milliseconds timeout) {
         // Two delays of 0.6 time-outs add up to 1.2, more than one whole time-out: at 150 ms that
         // is 90 + 90 = 180 ms. A limit shared by the attempts would run out before the good
         // answer.
         return std::vector{Reply::delayed(timeout * 6 / 10, Reply::json(503, "busy")),
                            Reply::delayed(timeout * 6 / 10, Reply::json(429, "busy")), Reply::json(200, kAnswer)};
       },
       3, true},
  };
  for (const auto& c : cases) {
    // A fake of its own each time, stopped before counting, so that no request is still on its
    // way to the count. A slow machine may run an attempt out before it reaches the fake, or the
    // last answer out: a longer time-out then.
    bool reached = with_doubling_deadline(milliseconds(150), [&](milliseconds timeout) {
      FakeProvider provider;
      provider.script("/v1/chat/completions", c.replies(timeout));
      const auto started = Clock::now();
      auto r = chat_completion(client_of(provider, 2, timeout), messages(), default_request());
      const auto took = Clock::now() - started;
      provider.stop();
      const std::size_t made = provider.request_count("/v1/chat/completions");
      // False asks for another round with a longer time-out. Too many attempts are not excused
      // this way; they fail the comparison below.
      if (made < c.attempts || r.has_value() != c.succeeds) return false;
      EXPECT_EQ(made, c.attempts) << c.name;
      if (r) return true;
      // Three attempts at 150 ms must take at least 450 ms; the waits between them come on top.
      EXPECT_GE(took, timeout * c.attempts) << c.name << ": each attempt waited its whole time-out";
      EXPECT_EQ(r.error().kind(), ClientError::Kind::Http) << c.name;
      EXPECT_TRUE(r.error().text().starts_with("HTTP request failed: ")) << r.error().text();
      EXPECT_NE(r.error().text().find("timed out"), std::string::npos) << r.error().text();
      return true;
    });
    EXPECT_TRUE(reached) << c.name;
  }
}

// The wait before a repeat is a timer of the transport's loop: a caller that keeps its only
// thread to itself, never handing it to the call, still sees the repeat made and the answer.
TEST_F(OpenAi, RepeatsNeedNoThreadOfTheCaller) {
  fake.script("/v1/chat/completions", {Reply::json(503, "busy"), Reply::json(200, kAnswer)});
  std::promise<LastAnswer> last;
  auto arrived = last.get_future();
  // The callback refers to the local `last`, which is still alive when it runs because
  // `arrived.get()` below waits for the answer.
  start_send_with_retry(client(2), build_wire_request(messages(), default_request(), false), "/chat/completions",
                        [&](LastAnswer answer) { last.set_value(std::move(answer)); });
  const auto guard = std::chrono::steady_clock::now() + kHangGuard;
  // Watches the fake's count without touching the future, so the second request must come about
  // with no help from this thread. The guard only ends a hang.
  while (fake.request_count("/v1/chat/completions") < 2 && std::chrono::steady_clock::now() < guard)
    std::this_thread::sleep_for(milliseconds(5));
  EXPECT_EQ(fake.request_count("/v1/chat/completions"), 2u);
  LastAnswer answer = arrived.get();
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(answer->status(), 200);
  auto body = answer->read_all();
  ASSERT_TRUE(body) << body.error().text;
  EXPECT_EQ(*body, kAnswer);
}

TEST_F(OpenAi, OversizedWholeAnswerFails) {
  // One byte over the limit, sent in pieces of 1 MiB. The complaint must be about the size,
  // although a body of spaces would be no valid JSON either.
  fake.script("/v1/chat/completions", Reply::sse(std::string(http::kMaxBodyBytes + 1, ' '), 1 << 20));
  auto r = chat_completion(client(), messages(), default_request());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "HTTP request failed: error reading response body: the body exceeds 16 MiB");
}

TEST_F(OpenAi, BodyThatIsNoAnswerIsAJsonError) {
  // The status is 200, so the call counts as answered and the failure comes from reading the body.
  fake.script("/v1/chat/completions", Reply::json(200, "not json"));
  auto r = chat_completion(client(), messages(), default_request());
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("JSON serialization error: ")) << r.error().text();
}

TEST_F(OpenAi, StreamYieldsChunksThenEnds) {
  const std::string lf_body = sse_data(chunk("Hé")) + sse_data(chunk("llo")) + "data: [DONE]\n\n";
  // Event streams may end lines in LF, CR LF or CR; pieces of 3 bytes cut inside é and between
  // the CR and LF of a pair.
  for (std::string_view ends : {"\n", "\r\n", "\r"}) {
    std::string body;
    // Rewrites each LF of the template as the line end under test and copies other bytes
    // unchanged.
    for (char c : lf_body) body += c == '\n' ? std::string(ends) : std::string(1, c);
    fake.script("/v1/chat/completions", Reply::sse(body, 3));
    auto stream = chat_completion_stream(client(), messages(), new_chat_request("gpt-5"));
    ASSERT_TRUE(stream) << stream.error().text();
    std::string text;
    // `next()` gives an empty optional at the end of the stream; an item that is present can still
    // hold an error, hence the second check.
    while (auto item = stream->next()) {
      ASSERT_TRUE(*item) << item->error().text();
      text += (*item)->choices[0].delta.content.value_or("");
    }
    EXPECT_EQ(text, "Héllo") << ends.size();
  }
  // The log holds one request for each kind of line end, and the first stands for them. The two
  // keys being neighbours shows that gpt-5 gets no temperature in a stream either.
  auto rec = fake.requests_to("/v1/chat/completions").at(0);
  EXPECT_NE(rec.body.find(R"("stream":true,"max_completion_tokens":32123)"), std::string::npos) << rec.body;
}

// Each chunk must reach the caller before the fake sends the next (see the fake's hand-shake).
TEST_F(OpenAi, StreamChunkReachesTheCallerBeforeTheNextIsSent) {
  std::vector<std::string> events;
  for (const char* piece : {"a", "b", "c", "d", "e"}) events.push_back(sse_data(chunk(piece)));
  events.push_back("data: [DONE]\n\n");
  // The fake waits at most half of the client's time-out for an acknowledgement.
  fake.script("/v1/chat/completions", Reply::sse_handshake(events, kHangGuard / 2));
  auto stream = chat_completion_stream(client(0), messages(), default_request());
  ASSERT_TRUE(stream) << stream.error().text();
  std::string text;
  while (auto item = stream->next()) {
    ASSERT_TRUE(*item) << item->error().text() << " after " << text;
    text += (*item)->choices[0].delta.content.value_or("");
    // Lets the fake send the next event. A client that held a chunk back until more data came
    // would not get this far, and the fake would wait in vain.
    fake.acknowledge();
  }
  EXPECT_EQ(text, "abcde");
}

TEST_F(OpenAi, StreamBrokenOffGivesAnHttpItem) {
  Reply reply = Reply::sse(sse_data(chunk("a")), 0);
  // Drops the connection after the first chunk, before any [DONE].
  reply.disconnect = true;
  fake.script("/v1/chat/completions", reply);
  auto stream = chat_completion_stream(client(), messages(), default_request());
  ASSERT_TRUE(stream);
  auto first = stream->next();
  ASSERT_TRUE(first && *first);
  // The chunk that arrived in time is delivered first; the break then becomes one error item, and
  // after it the stream is at its end.
  auto second = stream->next();
  ASSERT_TRUE(second);
  ASSERT_FALSE(*second);
  EXPECT_EQ(second->error().kind(), ClientError::Kind::Http);
  EXPECT_FALSE(stream->next());
}

TEST_F(OpenAi, WarmupReadsTheModelList) {
  // The warm-up takes a key and no configuration, so the address it uses has to be redirected
  // separately.
  point_public_api_base_at(fake.base_url() + "/v1");
  fake.script("/v1/models", Reply::json(401, "{}"));
  // Even a 401 counts as complete, since the aim is an open connection and not an accepted key.
  EXPECT_EQ(openai_connection_warmup("sk-w"), "OpenAI connection warmup complete (status: 401 Unauthorized)");
  auto rec = fake.requests_to("/v1/models").at(0);
  EXPECT_EQ(rec.method, "GET");
  EXPECT_EQ(rec.header("authorization"), "Bearer sk-w");
  // With the fake gone the connection fails, and the warm-up must report that in its text as
  // non-fatal.
  fake.stop();
  EXPECT_TRUE(openai_connection_warmup("sk-w").starts_with("OpenAI connection warmup failed (non-fatal): "));
}

}  // namespace
}  // namespace tdrl_openai_client
