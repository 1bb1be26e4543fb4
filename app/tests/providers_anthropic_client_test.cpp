/*
 * Tests a Claude Messages API client at three depths: the JSON it writes and reads, its SSE parser
 * fed with plain strings, and whole calls over HTTP against a scripted fake. The fixture points a
 * client at the fake; a test scripts a reply for /v1/messages, makes the call, then checks the
 * result or the request the fake recorded. Streaming tests pull events one at a time through
 * next(), while parser tests append text to an SseBuffer and take events out of it. Request bodies
 * and many error texts are compared literally, so a change in key order, number format or wording
 * shows up here.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "fake_provider.hpp"
#include "providers/anthropic/client.hpp"

namespace tindrel::providers::anthropic {
namespace {

using fake_provider::FakeProvider;
using fake_provider::Reply;
using fake_provider::sse_event;
using fake_provider::with_doubling_deadline;
using Kind = ClaudeStreamEvent::Kind;
using std::chrono::milliseconds;
// Time-outs of calls that should succeed only end a hang: no sound call nears them.
constexpr milliseconds kHangGuard{120'000};

// The text block carries JSON as an escaped string, so reading it back as {"a":1} shows that one
// level of escaping was removed.
const char* kAnswer =
    R"({"id":"msg_1","type":"message","role":"assistant","content":[{"type":"text","text":"{\"a\":1}"}],)"
    R"("model":"claude-sonnet-4-5","stop_reason":"end_turn","usage":{"input_tokens":3,"output_tokens":4}})";

// GoogleTest builds a new fixture for each test, so scripts and recorded requests do not carry
// over from one test to another.
class Claude : public ::testing::Test {
 protected:
  // The base URL already ends in /v1, and the replies are scripted under /v1/messages, so the
  // client itself must add /messages. A refused config makes value() throw, which fails the test.
  ClaudeClient client(milliseconds timeout = kHangGuard, std::size_t max_event_bytes = kMaxEventBytes) {
    auto config = ClaudeConfig::create("sk-ant");
    config.base_url = fake.base_url() + "/v1";
    config.timeout = timeout;
    config.max_event_bytes = max_event_bytes;
    return ClaudeClient::create(config).value();
  }
  // WholeAnswerRequestBytesAndRecord compares the body these arguments produce byte for byte, so
  // change both together.
  std::expected<MessagesResponse, std::string> send() {
    return claude_send_message(client(), "claude-sonnet-4-5", 100, 0.0f, "sys", {claude_user_message("q")},
                               nlohmann::ordered_json::parse(R"({"type":"object"})"));
  }
  // System prompt and schema are left out on purpose: StreamSplitAtEveryByte expects a body
  // without those keys. The client is a temporary that is gone before the caller reads the stream,
  // so the stream must hold on to whatever it still needs.
  std::expected<ClaudeEventStream, std::string> stream(std::size_t max_event_bytes = kMaxEventBytes) {
    return claude_stream_message(client(kHangGuard, max_event_bytes), "claude-sonnet-4-5", 100, 0.7f, std::nullopt,
                                 {claude_user_message("q")}, std::nullopt);
  }
  FakeProvider fake;
};

// next() answers in two layers: an empty outer value is the end of the stream, and a filled one
// holds an event or an error. Reading stops at the first error. The error string is untouched on a
// normal end, so a caller that starts with an empty one can test for that.
std::vector<ClaudeStreamEvent> drain(ClaudeEventStream& s, std::string* error = nullptr) {
  std::vector<ClaudeStreamEvent> out;
  while (auto item = s.next()) {
    if (!*item) {
      if (error) *error = item->error();
      break;
    }
    out.push_back(**item);
  }
  return out;
}

// Gives the parser the whole text in one append. A block that is not finished at the end simply
// yields nothing.
std::vector<ClaudeStreamEvent> parse_all(std::string_view text) {
  SseBuffer b;
  b.append(text);
  std::vector<ClaudeStreamEvent> out;
  while (auto e = b.parse_sse_event()) out.push_back(*e);
  return out;
}

// The texts are compared as strings, so key order counts, and optional fields that are not set
// must be absent rather than null.
TEST(ClaudeWire, RequestKeysInOrder) {
  MessagesRequest bare;
  bare.model = "m";
  bare.max_tokens = 32123;
  bare.messages = {claude_user_message("q")};
  EXPECT_EQ(write_request(bare),
            R"({"model":"m","max_tokens":32123,"messages":[{"role":"user","content":[{"type":"text","text":"q"}]}]})");

  MessagesRequest full = bare;
  // Widened to double, 0.7f would print as 0.699999988..., so the writer has to use the short form
  // of the float.
  full.temperature = 0.7f;
  full.system = "s";
  // The explicit length 3 is needed because the data starts with a NUL byte, which would otherwise
  // end the string at once. The bytes 00 FF 10 split into the six-bit values 0, 15, 60 and 16,
  // giving AP8Q.
  full.messages = {claude_user_message_with_image("see", std::string("\x00\xFF\x10", 3), "image/png")};
  full.stream = true;
  // With z before a, a writer that sorted the schema's keys would be caught.
  full.output_config = OutputConfig{{"json_schema", nlohmann::ordered_json::parse(R"({"z":1,"a":2})")}};
  EXPECT_EQ(
      write_request(full),
      R"({"model":"m","max_tokens":32123,"temperature":0.7,"system":"s","messages":[{"role":"user","content":[)"
      R"({"type":"text","text":"see"},{"type":"image","source":{"type":"base64","media_type":"image/png","data":"AP8Q"}}]}],)"
      R"("stream":true,"output_config":{"format":{"type":"json_schema","schema":{"z":1,"a":2}}}})");
  // Zero is a set value, not a missing one: it must still be written, and with its fraction.
  full.temperature = 0.0f;
  EXPECT_NE(write_request(full).find(R"("temperature":0.0,)"), std::string::npos);
}

TEST(ClaudeWire, ReadingAnswers) {
  struct Case {
    std::string content_and_rest;
    bool ok;
  };
  const std::string head = R"({"id":"x","role":"assistant","model":"m",)";
  const std::string usage = R"("usage":{"input_tokens":1,"output_tokens":2})";
  // Each row completes the object that head opens. A null or absent stop_reason is accepted, while
  // absent usage or a negative token count is refused. One block of another type, or a text block
  // lacking type or text, fails the whole answer. Unknown keys may appear, but not twice.
  std::vector<Case> cases = {
      {R"("content":[{"text":"a","type":"text"}],"stop_reason":null,)" + usage + "}", true},
      {R"("content":[],)" + usage + "}", true},
      {R"("content":[{"type":"text","text":"a"},{"type":"tool_use","id":"t"}],)" + usage + "}", false},
      {R"("content":[{"text":"a"}],)" + usage + "}", false},
      {R"("content":[{"type":"text"}],)" + usage + "}", false},
      {R"("content":[]})", false},
      {R"("content":[],"usage":{"input_tokens":-1,"output_tokens":2}})", false},
      // A key given twice inside a content block, known or not.
      {R"("content":[{"type":"text","text":"a","text":"b"}],)" + usage + "}", false},
      {R"("content":[{"type":"text","type":"text","text":"a"}],)" + usage + "}", false},
      {R"("content":[{"type":"text","text":"a","extra":1,"extra":2}],)" + usage + "}", false},
      {R"("content":[{"type":"text","text":"a","extra":{"k":1}}],)" + usage + "}", true},
  };
  for (const auto& c : cases) {
    auto r = core::json::read_text<MessagesResponse>(head + c.content_and_rest);
    // Calling error() on a result that holds a value is undefined, hence the conditional in the
    // message.
    EXPECT_EQ(r.has_value(), c.ok) << c.content_and_rest << (r ? "" : " -> " + r.error());
  }
}

TEST(ClaudeClientCreate, ChecksKeyAndVersion) {
  auto config = ClaudeConfig::create("k");
  EXPECT_EQ(config.anthropic_version, "2023-06-01");
  EXPECT_EQ(config.timeout, std::chrono::seconds(60));
  // CR and LF end a header line, and the key is sent as the x-api-key header.
  for (const char* key : {"a\nb", "a\rb"}) {
    config.api_key = key;
    EXPECT_EQ(ClaudeClient::create(config).error(), "Invalid Claude API key format");
  }
  // A tab and bytes beyond ASCII are accepted. This also puts a valid key back, so the error
  // expected below can only come from the version.
  config.api_key = "tab\there\xC3\xA9";
  EXPECT_TRUE(ClaudeClient::create(config));
  config.anthropic_version = "2023\n";
  EXPECT_EQ(ClaudeClient::create(config).error(), "Invalid anthropic version");
}

TEST_F(Claude, WholeAnswerRequestBytesAndRecord) {
  fake.script("/v1/messages", Reply::json(200, kAnswer));
  auto r = send();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->content.at(0).text, R"({"a":1})");
  auto rec = fake.requests_to("/v1/messages").at(0);
  EXPECT_EQ(rec.method, "POST");
  EXPECT_EQ(rec.header("x-api-key"), "sk-ant");
  EXPECT_EQ(rec.header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(rec.header("content-type"), "application/json");
  EXPECT_EQ(rec.body, R"({"model":"claude-sonnet-4-5","max_tokens":100,"temperature":0.0,"system":"sys",)"
                      R"("messages":[{"role":"user","content":[{"type":"text","text":"q"}]}],)"
                      R"("output_config":{"format":{"type":"json_schema","schema":{"type":"object"}}}})");
}

TEST_F(Claude, WholeAnswerFailures) {
  struct Case {
    Reply reply;
    std::string starts;
  };
  // Here the body breaks off after a 200 status, which must be reported as a read failure and not
  // as a parse failure of the half-received JSON.
  Reply cut = Reply::json(200, "{\"id\"");
  cut.disconnect = true;
  // Only the start is compared, because parser and transport errors add details of their own. 529
  // has no standard reason phrase, so the message carries a placeholder for it.
  std::vector<Case> cases = {
      {Reply::json(529, "{\"error\":\"overloaded\"}"),
       "Claude API error (529 <unknown status code>): {\"error\":\"overloaded\"}"},
      {Reply::json(500, "boom"), "Claude API error (500 Internal Server Error): boom"},
      {Reply::json(200, "not json"), "Failed to parse response: "},
      {cut, "Failed to read response: "},
  };
  for (const auto& c : cases) {
    fake.script("/v1/messages", c.reply);
    auto r = send();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with(c.starts)) << r.error();
  }
  fake.script("/v1/messages", Reply::json(200, "not json"));
  EXPECT_TRUE(send().error().ends_with(". Content: not json"));
  // This has to come last, since the calls above need a fake that answers. Without one the call
  // fails before there is any status, which has its own prefix.
  fake.stop();
  EXPECT_TRUE(send().error().starts_with("Request failed: "));
}

// Fourteen blocks go in and nine events come out. Nothing is produced for message_delta, for
// input_json_delta, for a delta without an index, for a block without an event name, or for the
// last block, whose event line has no space after the colon. A text delta lacking its text still
// counts, with empty text, and an error without data reads "Unknown error".
TEST(ClaudeSse, EventKinds) {
  std::string text = sse_event("message_start", R"({"message":{"id":"m1","model":"x"}})") +
                     sse_event("content_block_start", R"({"index":0,"content_block":{"type":"text"}})") +
                     sse_event("ping", "") +
                     sse_event("content_block_delta", R"({"index":0,"delta":{"type":"text_delta","text":"Hi"}})") +
                     sse_event("message_delta", R"({"delta":{"stop_reason":"end_turn"}})") +
                     sse_event("content_block_delta", R"({"index":0,"delta":{"type":"text_delta"}})") +
                     sse_event("content_block_delta",
                               R"({"index":0,"delta":{"type":"input_json_delta","partial_json":"{"}})") +
                     sse_event("content_block_delta", R"({"delta":{"type":"text_delta","text":"no index"}})") +
                     sse_event("content_block_stop", R"({"index":0})") +
                     sse_event("error", R"({"error":{"type":"overloaded_error","message":"Overloaded"}})") +
                     "event: error\n\n" + sse_event("", "{}") + sse_event("message_stop", "") +
                     "event:ping\ndata: {}\n\n";
  auto events = parse_all(text);
  std::vector<std::pair<Kind, std::string>> want = {
      {Kind::MessageStart, "m1"},  {Kind::ContentBlockStart, ""},  {Kind::Ping, ""},
      {Kind::TextDelta, "Hi"},     {Kind::TextDelta, ""},          {Kind::ContentBlockStop, ""},
      {Kind::Error, "Overloaded"}, {Kind::Error, "Unknown error"}, {Kind::MessageStop, ""}};
  // This must stop the test on a mismatch, because the loop indexes events by the size of want.
  ASSERT_EQ(events.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(events[i].kind, want[i].first) << i;
    EXPECT_EQ(events[i].text, want[i].second) << i;
  }
}

// The first text mixes line ends: its lines close with CR LF, but the blank line is a bare LF.
TEST(ClaudeSse, LinesAndBlocks) {
  auto crlf = parse_all(
      "event: content_block_delta\r\ndata: {\"index\":2,\"delta\":{\"type\":\"text_delta\",\"text\":\"x\"}}\r\n\n");
  ASSERT_EQ(crlf.size(), 1u);
  EXPECT_EQ(crlf[0].index, 2u);
  EXPECT_TRUE(parse_all("event: ping\n").empty()) << "no blank line yet";
  auto last_data_wins = parse_all(
      "event: error\ndata: {\"error\":{\"message\":\"a\"}}\ndata: {\"error\":{\"message\":\"b\"}}\n\n");
  EXPECT_EQ(last_data_wins.at(0).text, "b");
}

TEST_F(Claude, StreamSplitAtEveryByte) {
  // The first delta spells é as a JSON escape, the second sends raw UTF-8 of two, three and four
  // bytes. Small pieces therefore cut through characters as well as through lines.
  const std::string body = sse_event("ping", "{}") +
                           sse_event("content_block_delta",
                                     R"({"index":0,"delta":{"type":"text_delta","text":"h\u00e9 €"}})") +
                           sse_event("content_block_delta",
                                     "{\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"é€😀\"}}") +
                           sse_event("message_stop", "{}");
  // Event streams may end lines in LF, CR LF or CR alone, and a piece may end between CR and LF.
  for (std::string_view ends : {"\n", "\r\n", "\r"})
    for (std::size_t piece = 1; piece <= body.size(); piece += (piece < 12 ? 1 : 17)) {
      // Piece sizes run 1, 2, ... 12, then 29, 46 and so on: each small size is tried, larger ones
      // are sampled to keep the number of requests down.
      std::string sent;
      for (char c : body) sent += c == '\n' ? std::string(ends) : std::string(1, c);
      fake.script("/v1/messages", Reply::sse(sent, piece));
      auto s = stream();
      ASSERT_TRUE(s) << s.error();
      std::string error;
      auto events = drain(*s, &error);
      EXPECT_EQ(error, "") << piece;
      ASSERT_EQ(events.size(), 4u) << piece;
      EXPECT_EQ(events[1].text, "hé €") << piece;
      EXPECT_EQ(events[2].text, "é€😀") << piece;
      EXPECT_EQ(events[3].kind, Kind::MessageStop);
    }
  auto rec = fake.requests_to("/v1/messages").at(0);
  EXPECT_EQ(rec.body, R"({"model":"claude-sonnet-4-5","max_tokens":100,"temperature":0.7,)"
                      R"("messages":[{"role":"user","content":[{"type":"text","text":"q"}]}],"stream":true})");
}

// The stalled reply does not end after its one event, so a client that collected the body first
// would never return from next() in time.
TEST_F(Claude, EventArrivesBeforeTheBodyEnds) {
  Reply reply = Reply::sse(
      sse_event("content_block_delta", R"({"index":0,"delta":{"type":"text_delta","text":"now"}})"));
  reply.stall = true;
  fake.script("/v1/messages", reply);
  auto s = stream();
  ASSERT_TRUE(s);
  auto first = s->next();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->text, "now");
  fake.stop();
}

// Each event must reach the caller before the fake sends the next (see the fake's hand-shake).
TEST_F(Claude, EachEventReachesTheCallerBeforeTheNextIsSent) {
  std::vector<std::string> events = {sse_event("message_start", R"({"message":{"id":"msg_h"}})")};
  for (const char* piece : {"a", "b", "c", "d"})
    events.push_back(sse_event("content_block_delta",
                               fmt::format(R"({{"index":0,"delta":{{"type":"text_delta","text":"{}"}}}})", piece)));
  events.push_back(sse_event("message_stop", "{}"));
  // The limit given to the fake is 60 s, half the client's time-out, so it runs out first if an
  // event is held back.
  fake.script("/v1/messages", Reply::sse_handshake(events, kHangGuard / 2));
  auto s = claude_stream_message(client(), "m", 1, std::nullopt, std::nullopt, {}, std::nullopt);
  ASSERT_TRUE(s) << s.error();
  std::string text;
  std::size_t seen = 0;
  while (auto item = s->next()) {
    ASSERT_TRUE(*item) << item->error() << " after " << seen << " events";
    text += (*item)->text;
    ++seen;
    // Acknowledging only once the event is in hand is what gives the test its force; done earlier,
    // it would hide a client that buffers.
    fake.acknowledge();
  }
  EXPECT_EQ(seen, events.size());
  // The message_start event contributes its id as text, the four deltas add a to d, and
  // message_stop adds nothing.
  EXPECT_EQ(text, "msg_habcd");
}

TEST_F(Claude, AnEventWithoutEndIsBounded) {
  // A stream that never ends a line: scanned once, and cut off at the bound (a small one here,
  // so a slow machine reaches it long before the time-out).
  constexpr std::size_t bound = std::size_t{1} << 20;
  // The six bytes of "data: " come on top of the bound, so the line is 1048582 bytes against a
  // limit of 1048576.
  fake.script("/v1/messages", Reply::sse("data: " + std::string(bound, 'x'), 64 * 1024));
  auto s = stream(bound);
  ASSERT_TRUE(s);
  std::string error;
  EXPECT_TRUE(drain(*s, &error).empty());
  EXPECT_EQ(error, "Stream error: a stream event exceeds 1 MiB");
}

TEST(ClaudeSse, TheDefaultBoundIs16MiB) {
  SseBuffer b;
  b.append("data: ");
  // Six is the length of "data: ", so the buffer now holds exactly the limit. That is still
  // allowed; the single byte appended below tips it over.
  b.append(std::string(kMaxEventBytes - 6, 'x'));
  EXPECT_FALSE(b.parse_sse_event());
  EXPECT_FALSE(b.oversized());
  b.append("x");
  EXPECT_TRUE(b.oversized());
  EXPECT_EQ(ClaudeConfig::create("k").max_event_bytes, kMaxEventBytes);
  EXPECT_EQ(kMaxEventBytes, std::size_t{16} << 20);
}

TEST(ClaudeSse, EventEndsAreFoundAcrossPieces) {
  // The scan resumes where it stopped: a blank line cut between pieces still ends the event.
  SseBuffer b;
  std::vector<ClaudeStreamEvent> got;
  // The cuts fall inside an event name, between the two line feeds that close the first event, and
  // before the pair that closes the second. The trailing "event" stays in the buffer as an
  // unfinished block and yields nothing.
  for (std::string_view piece :
       {"event: pi", "ng\ndata: {}\n", "\n", "event: message_stop\n", "data: {}", "\n\nevent"}) {
    b.append(piece);
    while (auto e = b.parse_sse_event()) got.push_back(*e);
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kind, Kind::Ping);
  EXPECT_EQ(got[1].kind, Kind::MessageStop);
  EXPECT_FALSE(b.oversized());
}

TEST_F(Claude, StreamEndings) {
  Reply unclosed = Reply::sse(sse_event("ping", "") + "event: message_stop\ndata: {}\n");
  fake.script("/v1/messages", unclosed);
  auto s = stream();
  ASSERT_TRUE(s);
  EXPECT_EQ(drain(*s).size(), 1u) << "an event no blank line closes is dropped";

  // An event received before the connection breaks is still delivered, and the failure follows as
  // the next item.
  Reply cut = Reply::sse(sse_event("ping", ""));
  cut.disconnect = true;
  fake.script("/v1/messages", cut);
  auto t = stream();
  ASSERT_TRUE(t);
  std::string error;
  EXPECT_EQ(drain(*t, &error).size(), 1u);
  EXPECT_TRUE(error.starts_with("Stream error: ")) << error;

  // An error status is reported by the opening call itself, so there is no stream to read.
  fake.script("/v1/messages", Reply::json(429, "slow down"));
  EXPECT_EQ(stream().error(), "Claude API error (429 Too Many Requests): slow down");
}

TEST_F(Claude, StreamTimeOutCoversTheBody) {
  Reply reply = Reply::sse(sse_event("ping", ""));
  reply.stall = true;
  fake.script("/v1/messages", reply);
  // A time-out this short may expire on a slow machine before the response head arrives. Such a
  // try says nothing about the body, so the callback returns false, and only a try that got a
  // stream returns true.
  bool head_in_time = with_doubling_deadline(milliseconds(300), [&](milliseconds timeout) {
    auto s = claude_stream_message(client(timeout), "m", 1, std::nullopt, std::nullopt, {}, std::nullopt);
    if (!s) {
      EXPECT_NE(s.error().find("timed out"), std::string::npos) << s.error();
      return false;
    }
    // The opening call succeeded, so this time-out can only have struck while the stalled body was
    // being read.
    std::string error;
    drain(*s, &error);
    EXPECT_TRUE(error.starts_with("Stream error: ")) << error;
    EXPECT_NE(error.find("timed out"), std::string::npos) << error;
    return true;
  });
  EXPECT_TRUE(head_in_time);
  fake.stop();
}

}  // namespace
}  // namespace tindrel::providers::anthropic
