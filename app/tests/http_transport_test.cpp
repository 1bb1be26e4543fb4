/*
 * Drives the HTTP clients against a fake provider and pins what callers may rely on: what goes
 * out, how failures are classified, how bodies stream, and how UTF-8 text is repaired. A transport
 * test scripts a reply for a path, sends a request, then reads the response by pieces or whole and
 * may ask the fake what it received. Reading a piece gives a result around an optional: a failure,
 * a piece, or an empty optional at the end of the body.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/http/clients.hpp"
#include "core/http/http.hpp"
#include "fake_provider.hpp"

namespace tindrel::core::http {
namespace {

using fake_provider::FakeProvider;
using fake_provider::Reply;
using fake_provider::with_doubling_deadline;
using std::chrono::milliseconds;
// Time-outs of calls that should succeed only end a hang: no sound call nears them.
constexpr milliseconds kHangGuard{120'000};

Request get(const FakeProvider& fake, std::string path, milliseconds timeout = kHangGuard) {
  return Request::get(fake.base_url() + path, timeout);
}

// Starting a provider and stopping it yields a port that nothing listens on any more, so the
// connection is refused without relying on a guessed port number. The URL has to be taken before
// the stop.
std::string closed_port_url() {
  FakeProvider gone;
  std::string url = gone.base_url() + "/x";
  gone.stop();
  return url;
}

TEST(HttpTransport, PostSendsHeadersBodyAndEmptyExpect) {
  FakeProvider fake;
  fake.script("/echo", Reply::json(201, R"({"ok":true})"));
  std::string big(2 << 20, 'x');  // large enough for curl to want "100 Continue"
  auto r = APP_HTTP_CLIENT().send(Request::post(fake.base_url() + "/echo", kHangGuard,
                                                {{"x-api-key", "k\tey"}, {"content-type", "application/json"}}, big));
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->status(), 201);
  EXPECT_EQ(r->header("content-type"), "application/json");
  EXPECT_EQ(r->read_all().value(), R"({"ok":true})");
  // rec is the request as the fake received it. The tab inside the key must arrive unchanged,
  // unlike the control bytes that RefusesControlBytesInHeaders lists.
  auto rec = fake.requests_to("/echo").at(0);
  EXPECT_EQ(rec.method, "POST");
  EXPECT_EQ(rec.body, big);
  EXPECT_EQ(rec.header("x-api-key"), "k\tey");
  EXPECT_FALSE(rec.header("expect"));
}

TEST(HttpTransport, AHeadLeavesThePathsScriptedRepliesToTheCalls) {
  FakeProvider fake;
  // Two replies wait for one path. The HEAD must get a 200 and take neither, so the POST still
  // finds the 503 in front; had the HEAD used one up, the POST would see 200.
  fake.script("/v1/messages", {Reply::json(503, "{}"), Reply::json(200, "{}")});
  auto warm = APP_HTTP_CLIENT().send(Request::head(fake.base_url() + "/v1/messages", kHangGuard));
  ASSERT_TRUE(warm) << warm.error().text;
  EXPECT_EQ(warm->status(), 200);
  auto first = APP_HTTP_CLIENT().send(Request::post(fake.base_url() + "/v1/messages", kHangGuard, {}, "{}"));
  ASSERT_TRUE(first) << first.error().text;
  EXPECT_EQ(first->status(), 503);
  EXPECT_EQ(fake.request_count("/v1/messages"), 2u);
}

TEST(HttpTransport, RefusesControlBytesInHeaders) {
  FakeProvider fake;
  // The third value needs its explicit length of 3: built from the bare literal, the string would
  // end at the NUL and be the valid value "a".
  for (const std::string& bad : std::vector<std::string>{"a\r\nx-evil: 1", "a\nb", std::string("a\0b", 3), "a\x7f"}) {
    auto r = APP_HTTP_CLIENT().send(Request::get(fake.base_url() + "/", kHangGuard, {{"x-api-key", bad}}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, FailureKind::InvalidRequest);
    EXPECT_EQ(r.error().text.find(bad), std::string::npos) << "the value must not be echoed";
  }
  EXPECT_TRUE(fake.requests().empty());
}

TEST(HttpTransport, BodyPiecesArriveBeforeTheBodyEnds) {
  FakeProvider fake;
  Reply reply = Reply::sse("first|second", 6);
  reply.stall = true;  // the body never ends: only streaming delivery can pass
  fake.script("/s", reply);
  auto r = APP_HTTP_CLIENT().send(get(fake, "/s"));
  ASSERT_TRUE(r);
  // Twelve is the length of the scripted text. The loop has to stop by count, because asking for
  // one more piece would wait on a body that never ends.
  std::string seen;
  while (seen.size() < 12) seen += r->next_chunk().value().value();
  EXPECT_EQ(seen, "first|second");
  fake.stop();
}

TEST(HttpTransport, FailuresAreClassifiedAndNamed) {
  struct Case {
    const char* name;
    std::string url;
    FailureKind kind;
    const char* phrase;
  };
  // The top-level name "invalid" is reserved and does not resolve, so the dns case depends on no
  // real host.
  std::vector<Case> cases = {
      {"refused", closed_port_url(), FailureKind::Connect, "connection refused"},
      {"dns", "http://no-such-host.invalid/x", FailureKind::Dns, "dns error"},
  };
  for (const auto& c : cases) {
    auto r = APP_HTTP_CLIENT().send(Request::get(c.url, kHangGuard));
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind, c.kind) << c.name;
    EXPECT_EQ(r.error().phase, Phase::BeforeHead) << c.name;
    std::string lower = r.error().text;
    // The cast matters because tolower is undefined for a negative char other than EOF.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(lower.find(c.phrase), std::string::npos) << c.name << ": " << r.error().text;
  }
}

TEST(HttpTransport, TimeOutBeforeTheHead) {
  FakeProvider fake;
  fake.script("/slow", Reply::delayed(std::chrono::minutes(10), Reply::text(200, "late")));
  auto r = APP_HTTP_CLIENT().send(get(fake, "/slow", milliseconds(200)));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, FailureKind::Timeout);
  EXPECT_EQ(r.error().phase, Phase::BeforeHead);
  EXPECT_NE(r.error().text.find("timed out"), std::string::npos);
  fake.stop();
}

// The fake writes each piece only once the caller holds the one before it, so a transport that
// keeps a piece until more bytes come runs into the time-out instead of finishing.
TEST(HttpTransport, EachPieceReachesTheCallerBeforeTheNextIsSent) {
  FakeProvider fake;
  fake.script("/h", Reply::sse_handshake({"one|", "two|", "three|", "four|", "five"}, kHangGuard / 2));
  auto r = APP_HTTP_CLIENT().send(get(fake, "/h"));
  ASSERT_TRUE(r) << r.error().text;
  std::string seen;
  while (true) {
    auto piece = r->next_chunk();
    ASSERT_TRUE(piece) << piece.error().text << " after " << seen;
    if (!*piece) break;
    seen += **piece;
    // Must follow the read: it releases the next piece, and calling it earlier would hide a
    // transport that holds bytes back.
    fake.acknowledge();
  }
  EXPECT_EQ(seen, "one|two|three|four|five");
}

TEST(HttpTransport, WholeBodiesAreBounded) {
  FakeProvider fake;
  struct Case {
    std::size_t body;
    std::size_t limit;
    bool fits;
  };
  // The limit is inclusive: 1000 bytes pass a limit of 1000 and 1001 do not. The same edge is
  // tried at kMaxBodyBytes, where 16,777,216 bytes fit and one more is refused.
  for (auto c : {Case{999, 1000, true}, Case{1000, 1000, true}, Case{1001, 1000, false},
                 Case{kMaxBodyBytes, kMaxBodyBytes, true}, Case{kMaxBodyBytes + 1, kMaxBodyBytes, false}}) {
    fake.script("/big", Reply::sse(std::string(c.body, 'x'), 256 * 1024));
    auto r = APP_HTTP_CLIENT().send(get(fake, "/big"));
    ASSERT_TRUE(r) << r.error().text;
    auto body = r->read_all(c.limit);
    ASSERT_EQ(body.has_value(), c.fits) << c.body;
    if (c.fits) {
      EXPECT_EQ(body->size(), c.body);
    } else {
      EXPECT_EQ(body.error().text, "error reading response body: the body exceeds " + size_text(c.limit));
      EXPECT_EQ(r->next_chunk().value(), std::nullopt) << "nothing more after the refusal";
    }
  }
  EXPECT_EQ(size_text(kMaxBodyBytes), "16 MiB");
}

// The transport stops reading while a caller is behind and resumes when it catches up: no
// byte may be lost or repeated across the pauses.
TEST(HttpTransport, AReaderThatFallsBehindGetsEveryByteOnce) {
  FakeProvider fake;
  std::string body(6u << 20, '\0');
  // The letters repeat every 26 bytes, and i / 4096 shifts them by one at each block, so blocks
  // out of place show up. Byte 0 is 'a', byte 1 is 'h', and byte 4096 is 'v' where the unshifted
  // pattern gives 'u'.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  fake.script("/slow", Reply::sse(body, 16 * 1024));
  auto r = APP_HTTP_CLIENT().send(get(fake, "/slow"));
  ASSERT_TRUE(r);
  // Nothing is taken until the queue is full and the transport has stopped reading; two
  // minutes only turn a hang into a failure.
  for (int i = 0; i < 12'000 && !r->transfer_paused(); ++i) std::this_thread::sleep_for(milliseconds(10));
  ASSERT_TRUE(r->transfer_paused()) << "the transport never stopped reading";
  std::string got;
  while (auto piece = r->next_chunk().value()) {
    got += *piece;
    // Sleeps whenever the total passes a whole MiB, so the reader falls behind repeatedly. With
    // pieces of 16,384 bytes, a total of 1,048,576 leaves remainder 0 and sleeps; the next leaves
    // 16,384, not below the piece size, and goes on.
    if (got.size() % (1u << 20) < piece->size()) std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_TRUE(got == body) << got.size() << " of " << body.size() << " bytes";
}

TEST(HttpTransport, TimeOutCoversTheBody) {
  FakeProvider fake;
  Reply reply = Reply::sse("part", 0);
  reply.stall = true;
  fake.script("/stall", reply);
  // The lambda returns false when the limit struck before the head, since that attempt says
  // nothing about the body; true means the body was put to the test.
  bool head_in_time = with_doubling_deadline(milliseconds(300), [&](milliseconds timeout) {
    auto r = APP_HTTP_CLIENT().send(get(fake, "/stall", timeout));
    if (!r) {
      EXPECT_EQ(r.error().kind, FailureKind::Timeout) << r.error().text;
      return false;
    }
    auto body = r->read_all();
    EXPECT_FALSE(body);
    if (!body) {
      EXPECT_EQ(body.error().kind, FailureKind::Timeout);
      EXPECT_EQ(body.error().phase, Phase::AfterHead);
      EXPECT_NE(body.error().text.find("timed out"), std::string::npos);
    }
    return true;
  });
  EXPECT_TRUE(head_in_time);
  fake.stop();
}

TEST(HttpTransport, DisconnectMidBodyIsABodyFailure) {
  FakeProvider fake;
  Reply reply = Reply::sse("partial", 0);
  reply.disconnect = true;
  fake.script("/cut", reply);
  auto r = APP_HTTP_CLIENT().send(get(fake, "/cut"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->next_chunk().value(), "partial");
  // Bytes from before the cut are still delivered, but the next call must fail and not report a
  // normal end, or a truncated answer would pass for a complete one.
  auto end = r->next_chunk();
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error().phase, Phase::AfterHead);
  EXPECT_NE(end.error().text.find("connection closed"), std::string::npos) << end.error().text;
}

TEST(HttpTransport, ConnectionsAreReused) {
  FakeProvider fake;
  fake.script("/a", Reply::text(200, "a"));
  for (int i = 0; i < 3; ++i) {
    auto r = CLAUDE_HTTP_CLIENT().send(get(fake, "/a"));
    ASSERT_TRUE(r);
    // The body is read to its end before the next request, since a connection with unread bytes
    // cannot carry another exchange.
    ASSERT_TRUE(r->read_all());
    if (i > 0) {
      EXPECT_TRUE(r->reused_connection());
    }
  }
  EXPECT_EQ(fake.connections_used(), 1u);
}

TEST(HttpTransport, ConcurrentRequestsShareOnePool) {
  FakeProvider fake;
  fake.script("/c", Reply::text(200, "c"));
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        auto r = CLAUDE_HTTP_CLIENT().send(get(fake, "/c"));
        if (r && r->read_all() == "c") {
          ++ok;
        }
      }
    });
  }
  // The threads hold fake and ok by reference, so they must finish before the count is read: 4
  // threads times 5 requests is 20.
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, 20);
}

TEST(HttpTransport, StatusTexts) {
  EXPECT_EQ(status_with_reason(429), "429 Too Many Requests");
  EXPECT_EQ(status_with_reason(500), "500 Internal Server Error");
  EXPECT_EQ(status_with_reason(529), "529 <unknown status code>");
  EXPECT_EQ(status_error_text(404, "http://h/p"), "HTTP status client error (404 Not Found) for url (http://h/p)");
}

TEST(Utf8StreamDecoder, CarriesASplitCharacterToTheNextPiece) {
  // The literal is split because b and c are hex digits: joined to the escape before them, they
  // would be read as part of it.
  const std::string text =
      "a\xC3\xA9"
      "b\xE2\x82\xAC"
      "c\xF0\x9F\x98\x80";  // é € 😀
  // Tries all 13 places to cut the 12 bytes, both ends included. Cut 2 leaves the lead byte C3 at
  // the end of the first piece; the decoder must hold it until A9 arrives, or replacement
  // characters would appear.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    Utf8StreamDecoder d;
    std::string out = d.decode(std::string_view(text).substr(0, cut));
    out += d.decode(std::string_view(text).substr(cut));
    out += d.finish();
    EXPECT_EQ(out, text) << "cut at " << cut;
  }
}

TEST(Utf8StreamDecoder, ReplacesInvalidSequences) {
  struct Case {
    std::string in, out;
  };
  const std::string r = "\xEF\xBF\xBD";
  std::vector<Case> cases = {
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xC3"
       "x",
       r + "x"},
      {"\xED\xA0\x80", r + r + r},  // surrogate: lead valid, second byte not
      {"\xE2\x82", r},              // cut off at the end of the stream
      {"\xC0\xAF", r + r},          // overlong
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.in), c.out);
  }
}

TEST(Utf8Lossy, ReplacesEachInvalidPartOnce) {
  struct Case {
    std::string in, out;
  };
  // U+FFFD in UTF-8. One stands for a cut-short start of a valid character, otherwise for a single
  // byte: E2 82 could begin a character and gives one, but A0 may not follow ED, so ED, A0 and 80
  // give three.
  const std::string r = "\xEF\xBF\xBD";
  for (const auto& c : {
           Case{"plain", "plain"},
           Case{"\xC3\xA9", "\xC3\xA9"},
           Case{"a\xFF"
                "b",
                "a" + r + "b"},
           Case{"\xE2\x82", r},  // cut short
           Case{"\xE2\x82"
                "A",
                r + "A"},
           Case{"\xC0\xAF", r + r},                  // overlong
           Case{"\xED\xA0\x80", r + r + r},          // surrogate
           Case{"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
           Case{"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
       }) {
    EXPECT_EQ(utf8_lossy(c.in), c.out);
  }
}

}  // namespace
}  // namespace tindrel::core::http
