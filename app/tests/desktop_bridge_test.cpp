#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop/bridge_protocol.hpp"

namespace tindrel::desktop {
namespace {

constexpr const char* kToken = "0123abcd";

TEST(ParseBridgeCall, AcceptsCallWithToken) {
  auto call = parse_bridge_call(R"({"token":"0123abcd","cmd":"get_key_status","args":{"a":1}})", kToken);
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->command, "get_key_status");
  EXPECT_EQ(call->args, nlohmann::json({{"a", 1}}));
}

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

TEST(ReplyEnvelope, WrapsReplyOrMessage) {
  EXPECT_EQ(reply_envelope(true, "null"), R"({"ok":true,"value":null})");
  EXPECT_EQ(reply_envelope(false, R"("Command x not found")"), R"({"ok":false,"error":"Command x not found"})");
  auto parsed = nlohmann::json::parse(reply_envelope(true, R"({"a":[1,"b"]})"));
  EXPECT_EQ(parsed["value"]["a"][1], "b");
}

TEST(EventScript, EscapesNameAndPayloadForScript) {
  auto payload = script_safe_json(nlohmann::json{{"content", "a\u2028b\"</script>"}});
  auto script = event_script("generate:chunk\"); alert(1); (\"", payload);
  EXPECT_EQ(script,
            R"(window.__TINDREL__.__deliver("generate:chunk\"); alert(1); (\"",{"content":"a\u2028b\"</script>"}))");
}

TEST(EventScript, InvalidUtf8IsReplacedNotThrown) {
  auto payload = script_safe_json(nlohmann::json(std::string("title \xE9")));
  EXPECT_EQ(payload, R"("title \ufffd")");
}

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
