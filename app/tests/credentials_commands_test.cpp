#include "credentials/commands.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <cstdlib>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "support/temp_dir.hpp"

namespace tindrel::credentials {
namespace {

namespace fs = std::filesystem;

// The configuration directory is fixed once per process, so it is pointed at a temporary
// folder before anything runs; the credential store is made unreachable (fast failure).
struct ProcessSetup {
  ProcessSetup() {
    ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    ::unsetenv("OPENAI_API_KEY");
    ::unsetenv("ANTHROPIC_API_KEY");
  }
  fs::path config() const { return home.path() / "tindrel" / "tindrel-ai" / "config"; }
  testing::TempDir home;
};
const ProcessSetup& setup() {
  static ProcessSetup s;
  return s;
}
const ProcessSetup& kSetupBeforeMain = setup();

class KeyCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(setup().config());
    ::unsetenv("OPENAI_API_KEY");
    ::unsetenv("ANTHROPIC_API_KEY");
  }
  void TearDown() override { SetUp(); }
  static std::string status() { return *get_key_status(); }
};

constexpr const char* kNone = R"({"openai":{"source":"none"},"claude":{"source":"none"}})";

TEST_F(KeyCommands, NothingStored) {
  auto openai = get_api_key();
  ASSERT_FALSE(openai);
  EXPECT_TRUE(openai.error().starts_with("No OpenAI API key found. Add your own key in Settings"));
  auto claude = get_claude_api_key();
  ASSERT_FALSE(claude);
  EXPECT_TRUE(claude.error().starts_with("No Claude API key found. Add your own key in Settings"));
  EXPECT_EQ(status(), kNone);
  EXPECT_EQ(*delete_api_key(), "null");
  EXPECT_EQ(*delete_claude_api_key(), "null");
  EXPECT_FALSE(fs::exists(setup().config() / ".credentials.enc"));
  auto text = nlohmann::json::parse(*get_credential_storage_status()).get<std::string>();
  EXPECT_EQ(text, "Keychain: unavailable\nConfig dir: " + setup().config().string() +
                      "\nOpenAI key: not set\nClaude key: not set");
}

TEST_F(KeyCommands, SavedKeysAreMaskedNeverShown) {
  const std::string openai_key = "sk-proj-openai-secret-000111";
  const std::string claude_key = "sk-ant-api03-claude-secret-00000000000000";
  ASSERT_EQ(*save_api_key(openai_key), "null");
  ASSERT_EQ(*save_claude_api_key(claude_key), "null");
  auto a = get_api_key();
  auto b = get_claude_api_key();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);  // one mask for every key
  const std::string mask = nlohmann::json::parse(*a).get<std::string>();
  EXPECT_FALSE(mask.empty());
  for (const auto& key : {openai_key, claude_key}) {
    EXPECT_NE(mask, key);
    EXPECT_EQ(a->find(key.substr(key.size() - 6)), std::string::npos);
  }
  EXPECT_EQ(status(), R"({"openai":{"source":"byok"},"claude":{"source":"byok"}})");
  auto text = nlohmann::json::parse(*get_credential_storage_status()).get<std::string>();
  EXPECT_TRUE(text.ends_with("\nOpenAI key: configured\nClaude key: configured")) << text;
}

TEST_F(KeyCommands, EmptyKeyIsSavedAsAKey) {
  ASSERT_EQ(*save_api_key(""), "null");
  EXPECT_EQ(status(), R"({"openai":{"source":"byok"},"claude":{"source":"none"}})");
}

TEST_F(KeyCommands, RemoveByokKey) {
  ASSERT_TRUE(save_api_key("sk-open-000000000000000"));
  ASSERT_TRUE(save_claude_api_key("sk-ant-000000000000000000000000000000000000"));
  for (const char* wrong : {"OpenAI", "Claude", "", "anthropic"}) {
    auto r = remove_byok_key(wrong);
    ASSERT_FALSE(r) << wrong;
    EXPECT_EQ(r.error(), fmt::format("Unknown provider: {}. Expected 'openai' or 'claude'.", wrong));
  }
  EXPECT_EQ(status(), R"({"openai":{"source":"byok"},"claude":{"source":"byok"}})");

  ::setenv("ANTHROPIC_API_KEY", "sk-ant-from-env", 1);
  EXPECT_EQ(*remove_byok_key("claude"), R"({"openai":{"source":"byok"},"claude":{"source":"byok"}})");
  ::unsetenv("ANTHROPIC_API_KEY");
  EXPECT_EQ(status(), R"({"openai":{"source":"byok"},"claude":{"source":"none"}})");
  EXPECT_EQ(*remove_byok_key("openai"), kNone);
}

TEST_F(KeyCommands, EnvironmentKeyCountsAsTheUsersOwn) {
  ::setenv("OPENAI_API_KEY", "sk-env-openai", 1);
  EXPECT_EQ(status(), R"({"openai":{"source":"byok"},"claude":{"source":"none"}})");
  auto text = nlohmann::json::parse(*get_credential_storage_status()).get<std::string>();
  EXPECT_TRUE(text.find("\nOpenAI key: configured\n") != std::string::npos) << text;
  EXPECT_TRUE(get_api_key());
}

TEST_F(KeyCommands, KeysNeverReachTheLog) {
  std::ostringstream out;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  std::vector<spdlog::logger*> loggers = {&core::log::target("tindrel_app_lib::credentials"),
                                          &core::log::target("tindrel_app_lib")};
  for (auto* l : loggers) {
    l->sinks().push_back(sink);
    l->set_level(spdlog::level::trace);
  }
  const std::string key = "sk-unique-secret-value-42";
  ASSERT_TRUE(save_api_key(key));
  ASSERT_TRUE(save_claude_api_key(key));
  ASSERT_TRUE(get_api_key());
  ASSERT_TRUE(get_key_status());
  ASSERT_TRUE(delete_api_key());
  for (auto* l : loggers) {
    l->sinks().pop_back();
    l->set_level(spdlog::level::off);
  }
  const std::string log = out.str();
  EXPECT_NE(log.find("save_openai_key called, key length: 25"), std::string::npos) << log;
  EXPECT_NE(log.find("OpenAI API key saved via encrypted_file"), std::string::npos) << log;
  EXPECT_NE(log.find("Keychain save failed (not critical): "), std::string::npos) << log;
  EXPECT_EQ(log.find("secret-value"), std::string::npos) << log;
}

}  // namespace
}  // namespace tindrel::credentials
