/*
 * Checks the text protocol between the desktop application and its page, in both directions. Calls
 * come in as JSON with a token, and parse_bridge_call turns them into a command, its arguments and
 * perhaps a reference to a kept text. Replies go out in an envelope; a long text inside one can be
 * located, held in KeptTexts under a name and announced with its path, or carried raw behind the
 * envelope. Replies can also be cut into parts and sent as scripts, as events are, and is_app_uri
 * decides which addresses belong to the application.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "desktop/bridge_protocol.hpp"

namespace tindrel::desktop {
namespace {

constexpr const char* kToken = "0123abcd";

TEST(ParseBridgeCall, AcceptsCallWithToken) {
  auto call = parse_bridge_call(R"({"token":"0123abcd","cmd":"get_key_status","args":{"a":1}})", kToken);
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->command, "get_key_status");
  // nlohmann::json reads these nested braces as the object {"a":1}, because the inner list is a
  // pair that starts with a string.
  EXPECT_EQ(call->args, nlohmann::json({{"a", 1}}));
}

// An absent args becomes {}, but a payload that is there keeps its JSON type: [1,2] arrives as a
// list, so code that uses args cannot count on an object.
TEST(ParseBridgeCall, MissingArgsBecomeEmptyObjectButOtherPayloadsStay) {
  auto none = parse_bridge_call(R"({"token":"0123abcd","cmd":"quit_app"})", kToken);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->args, nlohmann::json::object());
  auto list = parse_bridge_call(R"({"token":"0123abcd","cmd":"quit_app","args":[1,2]})", kToken);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->args, nlohmann::json::array({1, 2}));
}

TEST(ParseBridgeCall, RefusesForeignOrMalformedMessages) {
  struct Case {
    const char* message;
    const char* error;
  };
  // Two kinds of failure are told apart. A token that is absent, different or not a string means a
  // refusal, while a bad cmd beside the right token is malformed. The array holds the token's text
  // but is no object, so it is malformed too. When the JSON itself does not parse, the parser's
  // position is added to the message.
  for (const auto& c : {
           Case{R"({"cmd":"quit_app"})", "bridge call refused: not from the application's page"},
           Case{R"({"token":"wrong","cmd":"quit_app"})", "bridge call refused: not from the application's page"},
           Case{R"({"token":7,"cmd":"quit_app"})", "bridge call refused: not from the application's page"},
           Case{R"({"token":"0123abcd"})", "malformed bridge message"},
           Case{R"({"token":"0123abcd","cmd":3})", "malformed bridge message"},
           Case{R"(["token","0123abcd"])", "malformed bridge message"},
           Case{"not json", "malformed bridge message: expected ident at line 1 column 2"},
           Case{"", "malformed bridge message: EOF while parsing a value at line 1 column 0"},
       }) {
    auto call = parse_bridge_call(c.message, kToken);
    ASSERT_FALSE(call) << c.message;
    EXPECT_EQ(call.error(), c.error) << c.message;
  }
}

TEST(ParseBridgeCall, AKeptArgumentNamesItsTextAndPrefix) {
  // The imageData argument is sent empty, and kept says which held text belongs there: the one
  // named "3", with a prefix. The parser gets only the message and the token, so it reports the
  // reference and does not look the text up.
  auto call = parse_bridge_call(
      R"({"token":"0123abcd","cmd":"extract_problem","args":{"imageData":"","mode":"coding"},)"
      R"("kept":{"arg":"imageData","name":"3","prefix":"data:image/png;base64,"}})",
      kToken);
  ASSERT_TRUE(call) << call.error();
  ASSERT_TRUE(call->kept);
  EXPECT_EQ(call->kept->arg, "imageData");
  EXPECT_EQ(call->kept->name, "3");
  EXPECT_EQ(call->kept->prefix, "data:image/png;base64,");
  EXPECT_FALSE(parse_bridge_call(R"({"token":"0123abcd","cmd":"quit_app"})", kToken)->kept);

  // The argument it fills must be a text of an object of arguments.
  for (const char* message : {
           R"({"token":"0123abcd","cmd":"c","args":{"a":""},"kept":{"arg":"b","name":"1","prefix":""}})",
           R"({"token":"0123abcd","cmd":"c","args":{"a":7},"kept":{"arg":"a","name":"1","prefix":""}})",
           R"({"token":"0123abcd","cmd":"c","args":[""],"kept":{"arg":"0","name":"1","prefix":""}})",
           R"({"token":"0123abcd","cmd":"c","args":{"a":""},"kept":{"arg":"a","name":1,"prefix":""}})",
           R"({"token":"0123abcd","cmd":"c","args":{"a":""},"kept":{"arg":"a","name":"1"}})",
           R"({"token":"0123abcd","cmd":"c","args":{"a":""},"kept":"1"})",
       }) {
    // In order: the named argument does not exist, is a number, or sits in a list, where "0" does
    // not count as an index; then the name is a number, the prefix is absent, and kept is no
    // object. A half-valid reference fails the whole call instead of being dropped.
    auto refused = parse_bridge_call(message, kToken);
    ASSERT_FALSE(refused) << message;
    EXPECT_EQ(refused.error(), "malformed bridge message") << message;
  }
}

TEST(LongTextOf, FindsTheLongestTextAndItsPlace) {
  const std::string big(kKeptTextMin + 10, 'A');
  // Inside the raw string the escapes are JSON source: ten bytes that decode to four, two for the
  // accented letter in UTF-8, one newline and one quote. The comparison below thus shows that the
  // text comes back decoded.
  const std::string bigger = std::string(kKeptTextMin + 20, 'B') + R"(\u00e9\n\")";
  // Both texts reach the minimum, so length decides and not position: the later, nested one wins.
  auto found = long_text_of(R"({"data":")" + big + R"(","width":1920,"more":[1,{"x":")" + bigger + R"("}]})");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->text, std::string(kKeptTextMin + 20, 'B') + "\u00e9\n\"");
  // A path lists object keys as strings and list positions as numbers from zero.
  EXPECT_EQ(found->path, nlohmann::json::parse(R"(["more",1,"x"])"));

  auto top = long_text_of(R"(")" + big + R"(")");
  ASSERT_TRUE(top);
  // A reply that is itself one string needs no step to reach it, hence the empty path.
  EXPECT_EQ(top->path, nlohmann::json::array());

  // Short texts, texts below the least worth keeping, and no JSON keep nothing.
  EXPECT_FALSE(long_text_of(R"({"data":"short"})"));
  // The whole reply is longer than kKeptTextMin, but its data text is 20 bytes short of it: the
  // limit applies to the single text, not to the reply.
  EXPECT_FALSE(long_text_of(R"({"data":")" + std::string(kKeptTextMin - 20, 'A') +
                            R"(","w":1,"h":2,"pad":"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"})"));
  EXPECT_FALSE(long_text_of(R"({"data":")" + big));
}

// Base64 of every symbol, the capture's text.
std::string base64_text(std::size_t size) {
  static constexpr char kSymbols[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string t(size, 'A');
  // 7919 leaves 47 when divided by 64, and 47 is odd, so 64 steps in a row visit each symbol once:
  // indexes 0, 47, 30 and so on, giving "Ave...". There is no '=' padding.
  for (std::size_t i = 0; i < size; ++i) t[i] = kSymbols[(i * 7919) % 64];
  return t;
}

TEST(PlainLongTextOf, FindsWhatLongTextOfFindsWhereItLies) {
  const std::string shot = base64_text(kKeptTextMin + 3);
  const std::vector<std::string> replies = {
      R"({"data":")" + shot + R"(","width":3840,"height":2160,"method":"fullscreen"})",
      " \n{ \"w\" : 1 ,\t\"data\" : \"" + shot + "\" , \"m\" : [ true, false, null, -1.5e3 ] }\r\n",
      "\"" + shot + "\"",
      R"([1,{"a":[{"c":")" + shot + R"("}]}])",
      R"({"a":{"b":{"c":{"d":")" + shot + R"("}}},"e":{"f":{"g":{"h":{"i":")" + shot + R"("}}}}})",
      R"({"short":"a\"b\u00e9","data":")" + shot + R"("})",
  };
  // These replies vary spacing, nesting and the escapes in short texts. In the fifth, one long
  // text lies four levels down and the other five; the deeper one is out of reach for both
  // functions, so the reply still has a single candidate.
  for (const std::string& reply : replies) {
    auto plain = plain_long_text_of(reply);
    ASSERT_TRUE(plain) << reply.substr(0, 40);
    auto whole = long_text_of(reply);
    ASSERT_TRUE(whole);
    // The plain search returns byte offsets into the reply, with end one past the last byte. That
    // equals the decoded text only because the text has no escapes.
    EXPECT_EQ(reply.substr(plain->begin, plain->end - plain->begin), whole->text);
    EXPECT_EQ(plain->path, whole->path);
  }
}

TEST(PlainLongTextOf, LeavesToLongTextOfWhatOnlyAWholeReadingSettles) {
  const std::string shot = base64_text(kKeptTextMin + 3);
  const std::string too_short(kKeptTextMin - 1, 'A');
  const std::vector<std::string> replies = {
      R"({"data":")" + shot + R"(\n"})",                         // an escape in it
      R"({"data":")" + shot + "\xc3\xa9" + R"("})",              // not ASCII
      R"({"data":")" + shot + "\t" + R"("})",                    // a control character
      R"({"data":")" + shot + R"(","more":")" + shot + R"("})",  // two long texts
      R"({"data":")" + shot + R"(","data":"x"})",                // a key twice
      R"({"d\u0061ta":")" + shot + R"("})",                      // an escaped key
      R"({"data":")" + shot + R"("} x)",                         // not JSON
      R"({"data":")" + shot + R"(","w":01})",                    // not JSON elsewhere
      R"({"data":")" + shot,                                     // cut short
      R"({"data":")" + too_short + R"("})",                      // too short
  };
  for (const std::string& reply : replies) {
    // Having no result here means "use long_text_of", not "there is no long text". The tail is
    // printed because most of the replies differ near their end.
    EXPECT_FALSE(plain_long_text_of(reply)) << reply.substr(reply.size() - 12);
  }
  // Deeper than four levels the text is not kept by either.
  const std::string deep = R"({"a":{"b":{"c":{"d":{"e":")" + shot + R"("}}}}})";
  EXPECT_FALSE(plain_long_text_of(deep));
  EXPECT_FALSE(long_text_of(deep));
}

TEST(ReplyEnvelope, CarriesAPlainLongTextAfterTheEnvelope) {
  const std::string shot = base64_text(kKeptTextMin + 3);
  const std::string reply = R"({"data":")" + shot + R"(","width":3840})";
  auto plain = plain_long_text_of(reply);
  ASSERT_TRUE(plain);
  // The result is "~", the byte count of the long text, ":", the JSON envelope with that text
  // emptied, and then the raw text. The count lets a reader cut the text off the end without
  // scanning the JSON.
  const std::string text = reply_envelope(reply, *plain, "7");
  const std::string head = fmt::format("~{}:", shot.size());
  ASSERT_TRUE(text.starts_with(head));
  ASSERT_TRUE(text.ends_with(shot));
  EXPECT_EQ(
      nlohmann::json::parse(text.substr(head.size(), text.size() - head.size() - shot.size())),
      nlohmann::json::parse(R"({"ok":true,"value":{"data":"","width":3840},"kept":{"name":"7","path":["data"]}})"));
}

TEST(KeptTexts, EachIsTakenOnceAndOnlyTheLatestAreKept) {
  KeptTexts kept;
  // Reduces a taken entry to an optional string, so that a hit and a miss can be compared the same
  // way.
  auto text = [](const std::optional<KeptText>& t) { return t ? std::optional<std::string>(t->text()) : std::nullopt; };
  const std::string a = kept.keep("a"), b = kept.keep("b");
  EXPECT_NE(a, b);
  EXPECT_EQ(text(kept.take(a)), "a");
  EXPECT_EQ(text(kept.take(a)), std::nullopt);
  // At most two texts are held. Taking a left b alone, c filled the second place, and d pushed b
  // out.
  const std::string c = kept.keep("c"), d = kept.keep("d");
  EXPECT_EQ(text(kept.take(b)), std::nullopt);  // the oldest went when a third came
  EXPECT_EQ(text(kept.take(d)), "d");
  EXPECT_EQ(text(kept.take(c)), "c");
  const std::string e = kept.keep("e");
  kept.clear();
  EXPECT_EQ(text(kept.take(e)), std::nullopt);
  EXPECT_EQ(text(kept.take("nope")), std::nullopt);
  // A part of a longer text, under the name announced before it was kept.
  const std::string next = kept.next_name();
  // Offsets 9 to 12 cover xyz: the opening quote is byte 8 and the end is exclusive. next_name
  // does not use the name up, so the next keep gets the one announced.
  EXPECT_EQ(kept.keep(R"({"data":"xyz","w":1})", 9, 12), next);
  EXPECT_EQ(text(kept.take(next)), "xyz");
}

TEST(ReplyEnvelope, NamesAKeptTextWithItsPlace) {
  // This overload takes the value as finished JSON and leaves it unchanged; emptying the long text
  // is up to the caller.
  auto parsed = nlohmann::json::parse(reply_envelope(R"({"data":"xyz"})", "4", nlohmann::json::array({"data"})));
  EXPECT_EQ(parsed, nlohmann::json::parse(R"({"ok":true,"value":{"data":"xyz"},"kept":{"name":"4","path":["data"]}})"));
  EXPECT_EQ(nlohmann::json::parse(resend_envelope())["resend"], true);
}

TEST(ReplyEnvelope, WrapsReplyOrMessage) {
  // The second argument is JSON text placed as it is, so an error message must already be quoted
  // and escaped. The flag chooses between the value and error keys.
  EXPECT_EQ(reply_envelope(true, "null"), R"({"ok":true,"value":null})");
  EXPECT_EQ(reply_envelope(false, R"("Command x not found")"), R"({"ok":false,"error":"Command x not found"})");
  auto parsed = nlohmann::json::parse(reply_envelope(true, R"({"a":[1,"b"]})"));
  EXPECT_EQ(parsed["value"]["a"][1], "b");
}

TEST(ReplyParts, JoinToTheReplyAndSplitNoCharacter) {
  // Cuts that fall inside two-, three- and four-byte characters, and a text of one part.
  struct Case {
    const char* what;
    std::string text;
  };
  const std::string ascii(kReplyPartBytes * 2 + 17, 'a');
  auto around_cuts = [](std::string character) {
    // One byte short of a full part, so the first multi-byte character begins on the last byte of
    // part one and a cut at exactly kReplyPartBytes would split it. A part must end earlier in
    // that case.
    std::string t(kReplyPartBytes - 1, 'x');
    while (t.size() < kReplyPartBytes * 3) t += character;
    return t;
  };
  const Case cases[] = {
      {"plain", ascii},
      {"two-byte characters", around_cuts("\u00e9")},
      {"three-byte characters", around_cuts("\u2028")},
      {"four-byte characters", around_cuts("\U0001F600")},
      {"one part", "{\"ok\":true}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto parts = reply_parts(c.text);
    std::string joined;
    for (const auto part : parts) {
      // The limit counts the raw bytes of a part; quoting and escaping may make its script longer.
      EXPECT_LE(part.size(), kReplyPartBytes);
      EXPECT_FALSE(part.empty());
      // Each part's script holds its text whole, as the page reads a JSON text.
      const std::string script = reply_part_script(7, part);
      const std::string head = "window.__TINDREL__.__part(7,";
      ASSERT_TRUE(script.starts_with(head) && script.ends_with(")"));
      // Takes off the head and the closing parenthesis; what remains must be one JSON string. A
      // part ending inside a character would not be valid UTF-8 and could not pass.
      EXPECT_EQ(nlohmann::json::parse(script.substr(head.size(), script.size() - head.size() - 1)), std::string(part));
      joined += part;
    }
    EXPECT_EQ(joined, c.text);
  }
  EXPECT_EQ(joined_reply(7, 3), "+7:3");
}

TEST(EventScript, EscapesNameAndPayloadForScript) {
  auto payload = script_safe_json(nlohmann::json{{"content", "a\u2028b\"</script>"}});
  auto script = event_script("generate:chunk\"); alert(1); (\"", payload);
  EXPECT_EQ(script,
            R"(window.__TINDREL__.__deliver("generate:chunk\"); alert(1); (\"",{"content":"a\u2028b\"</script>"}))");
}

TEST(EventScript, InvalidUtf8IsReplacedNotThrown) {
  // \xE9 starts a three-byte UTF-8 sequence that never continues. nlohmann's default dump throws
  // on that; here U+FFFD takes its place, so one bad title does not lose the event.
  auto payload = script_safe_json(nlohmann::json(std::string("title \xE9")));
  EXPECT_EQ(payload, R"("title \ufffd")");
}

// The scheme is compared with its case, and the host must be exactly localhost, followed by the
// end, a slash or a query. A plain prefix test would let localhost.evil and localhost:8080
// through.
TEST(IsAppUri, OnlyOurScheme) {
  EXPECT_TRUE(is_app_uri("app://localhost/index.html"));
  EXPECT_FALSE(is_app_uri("https://app://"));
  EXPECT_FALSE(is_app_uri("file:///etc/passwd"));
  EXPECT_FALSE(is_app_uri("about:blank"));
  EXPECT_FALSE(is_app_uri("APP://localhost/"));
  EXPECT_FALSE(is_app_uri("app://evil/index.html"));
  EXPECT_FALSE(is_app_uri("app://localhost.evil/"));
  EXPECT_FALSE(is_app_uri("app://localhost:8080/"));
  EXPECT_TRUE(is_app_uri("app://localhost"));
  EXPECT_TRUE(is_app_uri("app://localhost?x#y"));
}

}  // namespace
}  // namespace tindrel::desktop
