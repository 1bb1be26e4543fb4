#include "app_shell/router.hpp"

#include <gtest/gtest.h>

#include <set>

#include "app_shell/pending_deep_link.hpp"
#include "hotkeys/conflicts.hpp"
#include "support/fake_app.hpp"

namespace tindrel::app_shell {
namespace {

using testing::FakeApp;
using testing::RecordingResolver;

struct Answer {
  bool handled;
  bool resolved;
  std::string json;
};

Answer call(const std::string& name, const nlohmann::json& args) {
  auto app = std::make_shared<FakeApp>();
  app->state().manage(std::make_shared<hotkeys::ConflictList>());
  app->state().manage(std::make_shared<PendingDeepLink>());
  auto resolver = std::make_shared<RecordingResolver>();
  bool handled = dispatch_command({name, args, app, app->window, resolver});
  if (!handled) return {false, false, ""};
  auto [ok, json] = resolver->wait();
  return {true, ok, json};
}

nlohmann::json J(const char* text) { return nlohmann::json::parse(text); }

TEST(CommandTable, HasFiftyDistinctLowerCaseNames) {
  std::set<std::string_view> names;
  for (const auto& e : command_table()) {
    EXPECT_GE(e.name.size(), 8u) << e.name;
    EXPECT_LE(e.name.size(), 32u) << e.name;
    EXPECT_EQ(e.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string_view::npos) << e.name;
    names.insert(e.name);
  }
  EXPECT_EQ(names.size(), 50u);
}

TEST(Router, NamesMatchExactly) {
  for (const char* name : {"Quit_app", "quit_app ", " quit_app", "quit", "QUIT_APP", ""}) {
    EXPECT_FALSE(call(name, J("{}")).handled) << '"' << name << '"';
  }
}

struct ArgCase {
  const char* command;
  const char* args;
  bool resolved;
  const char* expected;  // reply JSON, or a text the rejection must contain
};

class RouterArguments : public ::testing::TestWithParam<ArgCase> {};

TEST_P(RouterArguments, ReadInDeclaredOrder) {
  const auto& c = GetParam();
  auto a = call(c.command, J(c.args));
  ASSERT_TRUE(a.handled);
  EXPECT_EQ(a.resolved, c.resolved) << a.json;
  if (c.resolved) {
    EXPECT_EQ(a.json, c.expected);
  } else {
    EXPECT_NE(a.json.find(c.expected), std::string::npos) << a.json;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RouterArguments,
    ::testing::Values(
        // Commands without arguments accept anything.
        ArgCase{"detect_recording", "{}", true, "false"}, ArgCase{"detect_recording", "{\"x\":1}", true, "false"},
        ArgCase{"detect_recording", "[1,2]", true, "false"}, ArgCase{"detect_recording", "null", true, "false"},
        ArgCase{"get_distribution_channel", "\"junk\"", true, "\"direct\""},
        ArgCase{"consume_pending_deep_link", "{}", true, "null"},
        // Missing keys are reported in declared order.
        ArgCase{"write_file", "{\"path\":\"/tmp/x\"}", false, "command write_file missing required key contents"},
        ArgCase{"write_file", "{}", false, "command write_file missing required key path"},
        ArgCase{"write_file", "[]", false, "`path`"},
        // Integer ranges, fractions and exponents.
        ArgCase{"save_window_geometry", "{\"x\":0,\"y\":0,\"width\":-1,\"height\":400}", false, "`width`"},
        ArgCase{"save_window_geometry", "{\"x\":2.5,\"y\":0,\"width\":1,\"height\":400}", false, "`x`"},
        ArgCase{"save_window_geometry", "{\"x\":1e2,\"y\":0,\"width\":1,\"height\":400}", false, "`x`"},
        ArgCase{"save_window_geometry", "{\"x\":2147483648,\"y\":0,\"width\":1,\"height\":1}", false, "`x`"},
        ArgCase{"save_window_geometry", "{\"x\":0,\"y\":-2147483649,\"width\":1,\"height\":1}", false, "`y`"},
        ArgCase{"save_window_geometry", "{\"x\":0,\"y\":0,\"width\":4294967296,\"height\":1}", false, "`width`"},
        ArgCase{"set_window_transparency", "{\"transparency\":256}", false, "`transparency`"},
        ArgCase{"set_window_transparency", "{\"transparency\":-1}", false, "`transparency`"},
        ArgCase{"set_window_transparency", "{\"transparency\":0}", true, "1.0"},
        ArgCase{"set_window_transparency", "{\"transparency\":7,\"extra\":true}", true, "0.29999999999999993"},
        ArgCase{"capture_window", "{\"windowId\":\"3\"}", false, "`windowId`"},
        // Types: null is not text, booleans are strict.
        ArgCase{"save_api_key", "{\"apiKey\":null}", false, "`apiKey`"},
        ArgCase{"save_api_key", "{\"apiKey\":5}", false, "`apiKey`"},
        ArgCase{"set_always_on_top", "{\"alwaysOnTop\":1}", false, "`alwaysOnTop`"},
        ArgCase{"set_windows_anti_capture", "{}", false, "missing required key enabled"},
        // Mode is checked by generate_solution's reader, not by extraction.
        ArgCase{"generate_solution",
                "{\"problem\":{\"title\":\"t\",\"description\":\"d\"},\"mode\":\"design\",\"model\":\"m\","
                "\"language\":\"en\",\"programmingLanguage\":\"py\",\"designLevel\":\"l\",\"verbosity\":\"v\"}",
                false, "`mode`"},
        ArgCase{"generate_solution", "{\"problem\":{\"title\":\"t\",\"description\":\"d\"}}", false,
                "command generate_solution missing required key mode"},
        // Record arguments are read typed before the command runs.
        ArgCase{"generate_solution", "{\"problem\":{},\"mode\":\"coding\"}", false,
                "invalid args `problem` for command `generate_solution`: missing field `title`"},
        ArgCase{"debug_solution", "{\"previousSolution\":{\"code\":\"x\"}}", false,
                "invalid args `previousSolution` for command `debug_solution`: missing field `complexity`"},
        ArgCase{"enhance_solution", "{\"previousSolution\":null}", false,
                "invalid args `previousSolution` for command `enhance_solution`: invalid type: null, expected struct "
                "SystemDesignSolution"},
        ArgCase{"extract_problem_from_text", "{\"text\":\"t\",\"model\":\"m\",\"language\":\"en\"}", false,
                "missing required key mode"}));

TEST(Router, ArgumentErrorNamesCommand) {
  auto a = call("write_file", J("{}"));
  EXPECT_NE(a.json.find("write_file"), std::string::npos) << a.json;
}

TEST(Router, ScreenshotModeIsStable) {
  auto first = call("get_screenshot_mode", J("{}"));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(call("get_screenshot_mode", J("{}")).json, first.json);
  EXPECT_TRUE(first.json == "true" || first.json == "false");
}

TEST(Router, AsyncCallsEachGetTheirOwnAnswer) {
  auto app = std::make_shared<FakeApp>();
  std::vector<std::shared_ptr<RecordingResolver>> resolvers;
  for (int i = 0; i < 8; ++i) {
    auto r = std::make_shared<RecordingResolver>();
    resolvers.push_back(r);
    nlohmann::json args = {{"transparency", i}};
    ASSERT_TRUE(dispatch_command({"set_window_transparency", args, app, app->window, r}));
  }
  for (int i = 0; i < 8; ++i) {
    auto [ok, json] = resolvers[static_cast<std::size_t>(i)]->wait();
    EXPECT_TRUE(ok);
    EXPECT_DOUBLE_EQ(std::stod(json), 1.0 + i * -0.1);
    EXPECT_EQ(resolvers[static_cast<std::size_t>(i)]->answers(), 1);
  }
}

TEST(Router, PendingDeepLinkIsTakenOnce) {
  auto app = std::make_shared<FakeApp>();
  auto pending = std::make_shared<PendingDeepLink>();
  pending->url = "tindrel://open";
  app->state().manage(pending);
  for (const char* expected : {"\"tindrel://open\"", "null"}) {
    auto r = std::make_shared<RecordingResolver>();
    ASSERT_TRUE(dispatch_command({"consume_pending_deep_link", nlohmann::json::object(), app, app->window, r}));
    EXPECT_EQ(r->wait().second, expected);
  }
}

TEST(Router, AWrongTypeIsQuotedBackByAShortPrefix) {
  const std::string huge(8u << 20, 'q');
  for (const char* command : {"set_window_transparency", "set_always_on_top"}) {
    const char* key = std::string_view(command) == "set_always_on_top" ? "alwaysOnTop" : "transparency";
    auto a = call(command, nlohmann::json{{key, huge}});
    ASSERT_FALSE(a.resolved);
    EXPECT_LT(a.json.size(), 400u) << command;
    EXPECT_NE(a.json.find(std::string(100, 'q') + "\\\"... (8388608 bytes)"), std::string::npos) << a.json;
  }
}

TEST(Router, QuitEndsTheApplication) {
  auto app = std::make_shared<FakeApp>();
  auto r = std::make_shared<RecordingResolver>();
  ASSERT_TRUE(dispatch_command({"quit_app", nlohmann::json::object(), app, app->window, r}));
  EXPECT_EQ(r->wait().second, "null");
  EXPECT_EQ(app->exit_code, 0);
}

}  // namespace
}  // namespace tindrel::app_shell
