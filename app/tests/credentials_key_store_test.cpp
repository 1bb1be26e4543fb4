#include "credentials/key_store.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "credentials/credentials_file.hpp"
#include "credentials/key_status.hpp"
#include "credentials/resting_secret_store.hpp"
#include "platform/file_lock.hpp"
#include "support/memory_secret_store.hpp"
#include "support/temp_dir.hpp"
#include "support/write_limit.hpp"

namespace tindrel::credentials {
namespace {

namespace fs = std::filesystem;
using testing::MemorySecretStore;
using Mode = MemorySecretStore::Mode;

class KeyStoreTest : public ::testing::Test {
 protected:
  KeyStore keys(MemorySecretStore& store) {
    return KeyStore({store, [this] { return std::expected<fs::path, std::string>(dir()); },
                     [this](const char* name) -> std::optional<std::string> {
                       auto it = env.find(name);
                       if (it == env.end()) return std::nullopt;
                       return it->second;
                     }});
  }
  fs::path dir() const { return tmp_.path() / "cfg"; }
  StoredCredentials file() const { return *load_stored_credentials(dir()); }

  std::map<std::string, std::string> env;
  testing::TempDir tmp_;
};

TEST_F(KeyStoreTest, LookupOrderIsStoreThenFileThenEnvironment) {
  struct Case {
    const char* name;
    std::optional<std::string> store, file, env;
    std::optional<std::string> expected;  // nullopt: not found
  };
  const std::vector<Case> cases = {
      {"store first", "from-store", "from-file", "from-env", "from-store"},
      {"empty store value counts", "", "from-file", "from-env", ""},
      {"file second", std::nullopt, "from-file", "from-env", "from-file"},
      {"empty file value counts", std::nullopt, "", "from-env", ""},
      {"environment last", std::nullopt, std::nullopt, "from-env", "from-env"},
      {"blank environment counts", std::nullopt, std::nullopt, "   ", "   "},
      {"empty environment is ignored", std::nullopt, std::nullopt, "", std::nullopt},
      {"invalid UTF-8 environment is ignored", std::nullopt, std::nullopt, "\xff\xfe", std::nullopt},
      {"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir());
    env.clear();
    MemorySecretStore store;
    if (c.store) store.entries["claude_api_key"] = *c.store;
    if (c.file) {
      ASSERT_TRUE(save_stored_credentials(dir(), {"openai-in-file", *c.file}));
    }
    if (c.env) env["ANTHROPIC_API_KEY"] = *c.env;
    auto key = keys(store).lookup(Provider::Claude);
    if (c.expected) {
      ASSERT_TRUE(key) << c.name << ": " << key.error();
      EXPECT_EQ(*key, *c.expected) << c.name;
    } else {
      ASSERT_FALSE(key) << c.name;
      EXPECT_EQ(key.error(),
                "No Claude API key found. Save one in Settings or set ANTHROPIC_API_KEY environment variable.");
    }
  }
}

TEST_F(KeyStoreTest, UnreadableFileAndFailingStoreFallThroughToTheEnvironment) {
  fs::create_directories(dir());
  testing::spit(dir() / kCredentialsFileName, "not json");
  env["OPENAI_API_KEY"] = "sk-env";
  MemorySecretStore failing(Mode::Fails);
  auto key = keys(failing).lookup(Provider::OpenAI);
  ASSERT_TRUE(key);
  EXPECT_EQ(*key, "sk-env");
}

TEST_F(KeyStoreTest, ResolutionMessages) {
  MemorySecretStore store;
  auto k = keys(store);
  auto claude = k.resolve(Provider::Claude);
  ASSERT_FALSE(claude);
  EXPECT_TRUE(claude.error().starts_with("No Claude API key found. Add your own key in Settings")) << claude.error();
  auto openai = k.resolve(Provider::OpenAI);
  ASSERT_FALSE(openai);
  EXPECT_TRUE(openai.error().starts_with("No OpenAI API key found. Add your own key in Settings")) << openai.error();
}

TEST_F(KeyStoreTest, SavesGoToTheFileWhateverTheStoreDoes) {
  for (Mode mode : {Mode::Keeps, Mode::Forgets, Mode::Fails}) {
    fs::remove_all(dir());
    MemorySecretStore store(mode);
    auto k = keys(store);
    auto saved = k.save(Provider::OpenAI, "sk-open");
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(*saved, "encrypted_file");
    ASSERT_TRUE(k.save(Provider::Claude, "sk-ant-claude"));
    // Each save keeps the other provider's key.
    EXPECT_EQ(file(), (StoredCredentials{"sk-open", "sk-ant-claude"}));
    EXPECT_EQ(*k.lookup(Provider::OpenAI), "sk-open");
    EXPECT_EQ(*k.lookup(Provider::Claude), "sk-ant-claude");
    ASSERT_TRUE(k.save(Provider::OpenAI, ""));  // stored unchanged, empty included
    EXPECT_EQ(file(), (StoredCredentials{"", "sk-ant-claude"}));
    EXPECT_EQ(store.entries.size(), mode == Mode::Keeps ? 2u : 0u);
  }
}

TEST_F(KeyStoreTest, KeychainWrapperMessages) {
  MemorySecretStore forgets(Mode::Forgets);
  auto set = keys(forgets).keychain_set("openai_api_key", "v");
  ASSERT_FALSE(set);
  EXPECT_TRUE(set.error().starts_with("Keychain verification failed: ")) << set.error();

  MemorySecretStore fails(Mode::Fails);
  auto k = keys(fails);
  EXPECT_TRUE(k.keychain_set("u", "v").error().starts_with("Failed to save to keychain: "));
  EXPECT_TRUE(k.keychain_get("u").error().starts_with("Failed to get from keychain: "));
  EXPECT_TRUE(k.keychain_delete("u").error().starts_with("Failed to delete from keychain: "));
}

TEST_F(KeyStoreTest, SaveOverAnUnreadableFileKeepsItAside) {
  MemorySecretStore store(Mode::Forgets);
  auto k = keys(store);
  ASSERT_TRUE(k.save(Provider::OpenAI, "sk-open"));
  // As after a host-name change: the file no longer opens.
  testing::spit(dir() / ".credentials.salt", "c2FsdHNhbHRzYWx0c2FsdHNhbHRzYWx0c2FsdHNhbHQ=");
  const std::string old_file = testing::slurp(dir() / kCredentialsFileName);
  ASSERT_TRUE(k.save(Provider::Claude, "sk-ant-new"));
  EXPECT_EQ(file(), (StoredCredentials{std::nullopt, "sk-ant-new"}));
  int kept = 0;
  for (const auto& e : fs::directory_iterator(dir()))
    if (e.path().filename().string().starts_with(".credentials.enc.unreadable-")) {
      ++kept;
      EXPECT_EQ(testing::slurp(e.path()), old_file);
    }
  EXPECT_EQ(kept, 1);
}

TEST_F(KeyStoreTest, SaveFailsWithTheProvidersMessage) {
  fs::create_directories(dir());
  testing::spit(dir() / ".credentials.salt", "bad");
  MemorySecretStore store;
  auto k = keys(store);
  auto openai = k.save(Provider::OpenAI, "x");
  ASSERT_FALSE(openai);
  EXPECT_TRUE(openai.error().starts_with("Failed to save API key: Failed to decode salt: ")) << openai.error();
  auto claude = k.save(Provider::Claude, "x");
  ASSERT_FALSE(claude);
  EXPECT_TRUE(claude.error().starts_with("Failed to save Claude API key: Failed to decode salt: ")) << claude.error();
}

TEST_F(KeyStoreTest, KeyLongerThan4KiBIsRefusedLeavingFileAndStoreAsTheyWere) {
  MemorySecretStore store;
  auto k = keys(store);
  ASSERT_TRUE(k.save(Provider::OpenAI, "sk-kept"));
  const std::string file_before = testing::slurp(dir() / kCredentialsFileName);
  const std::string salt_before = testing::slurp(dir() / ".credentials.salt");
  const int calls_before = store.calls;

  const std::string longest(kMaxApiKeyBytes, 'k');
  const std::string too_long(kMaxApiKeyBytes + 1, 'k');
  struct Case {
    Provider provider;
    const char* message;
  };
  for (const auto& c :
       {Case{Provider::OpenAI, "Failed to save API key: the key is longer than 4 KiB (4097 bytes)"},
        Case{Provider::Claude, "Failed to save Claude API key: the key is longer than 4 KiB (4097 bytes)"}}) {
    auto saved = k.save(c.provider, too_long);
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with(c.message)) << saved.error();
  }
  EXPECT_EQ(store.calls, calls_before);
  EXPECT_EQ(testing::slurp(dir() / kCredentialsFileName), file_before);
  EXPECT_EQ(testing::slurp(dir() / ".credentials.salt"), salt_before);
  EXPECT_EQ(*k.lookup(Provider::OpenAI), "sk-kept");

  ASSERT_TRUE(k.save(Provider::Claude, longest));
  EXPECT_EQ(file().claude_api_key, longest);
}

TEST_F(KeyStoreTest, DeleteClearsStoreAndFileAndNeverFailsOnAbsentKeys) {
  MemorySecretStore store;
  auto k = keys(store);
  EXPECT_TRUE(k.remove(Provider::Claude));  // nothing anywhere
  EXPECT_FALSE(fs::exists(dir() / kCredentialsFileName));

  ASSERT_TRUE(k.save(Provider::OpenAI, "sk-open"));
  ASSERT_TRUE(k.save(Provider::Claude, "sk-ant"));
  ASSERT_TRUE(k.remove(Provider::Claude));
  EXPECT_EQ(file(), (StoredCredentials{"sk-open", std::nullopt}));
  EXPECT_FALSE(store.entries.contains("claude_api_key"));
  EXPECT_FALSE(k.lookup(Provider::Claude));

  env["ANTHROPIC_API_KEY"] = "sk-env";
  ASSERT_TRUE(k.remove(Provider::Claude));
  EXPECT_EQ(*k.lookup(Provider::Claude), "sk-env");  // the environment stays in force
}

TEST_F(KeyStoreTest, DeleteLeavesAnUnreadableFileUntouched) {
  MemorySecretStore store(Mode::Fails);
  auto k = keys(store);
  fs::create_directories(dir());
  testing::spit(dir() / kCredentialsFileName, "{broken");
  EXPECT_TRUE(k.remove(Provider::OpenAI));
  EXPECT_EQ(testing::slurp(dir() / kCredentialsFileName), "{broken");
}

TEST_F(KeyStoreTest, DeleteWhoseWriteFailsReportsIt) {
  MemorySecretStore store;
  auto k = keys(store);
  ASSERT_TRUE(k.save(Provider::OpenAI, "sk-open"));
  const std::string before = testing::slurp(dir() / kCredentialsFileName);
  EXPECT_TRUE(testing::run_with_write_limit(64, [&] {
    auto removed = k.remove(Provider::OpenAI);
    return !removed &&
           removed.error().starts_with("Failed to delete: encrypted file: Failed to write credentials file: ") &&
           !store.entries.contains("openai_api_key");
  }));
  EXPECT_EQ(testing::slurp(dir() / kCredentialsFileName), before);
}

// Two processes saving the two providers' keys at the same moment both keep theirs.
TEST_F(KeyStoreTest, KeySavesOfTwoProcessesAtOnceKeepBothKeys) {
  for (int round = 0; round < 3; ++round) {
    fs::remove_all(dir());
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
      children[c] = ::fork();
      ASSERT_GE(children[c], 0);
      if (children[c] == 0) {
        ::close(go[1]);
        char byte;
        if (::read(go[0], &byte, 1) != 0) ::_exit(4);  // both start when the pipe closes
        // The other saver derives its file key under the lock, which on a slow machine takes longer
        // than the program's patience; this test is about the lock, not about that bound.
        platform::config_folder_lock().set_patience(std::chrono::minutes(5));
        MemorySecretStore none(Mode::Fails);
        auto k = keys(none);
        ::_exit(k.save(c == 0 ? Provider::OpenAI : Provider::Claude, c == 0 ? "sk-openai" : "sk-ant-claude") ? 0 : 3);
      }
    }
    ::close(go[0]);
    ::close(go[1]);
    for (pid_t child : children) {
      int status = 0;
      ::waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const StoredCredentials stored = file();
    EXPECT_EQ(stored.openai_api_key, "sk-openai") << round;
    EXPECT_EQ(stored.claude_api_key, "sk-ant-claude") << round;
  }
}

// A store that ran into its deadline is not asked again until it has rested; keys still come
// from the file meanwhile, and the storage status says why the store is unavailable.
TEST_F(KeyStoreTest, StoreThatTimedOutRestsBeforeItIsAskedAgain) {
  auto now = std::chrono::steady_clock::time_point{};
  auto hung = std::make_unique<MemorySecretStore>(Mode::Hangs);
  MemorySecretStore& inner = *hung;
  RestingSecretStore resting(std::move(hung), std::chrono::seconds(300), [&] { return now; });
  KeyStore k({resting, [this] { return std::expected<fs::path, std::string>(dir()); },
              [](const char*) -> std::optional<std::string> { return std::nullopt; }});
  ASSERT_TRUE(k.save(Provider::Claude, "sk-ant-file"));
  const int after_save = inner.calls;
  EXPECT_EQ(after_save, 1);  // the save's store attempt timed out
  for (int i = 0; i < 5; ++i) EXPECT_EQ(*k.lookup(Provider::Claude), "sk-ant-file");
  EXPECT_EQ(inner.calls, after_save);
  const std::string status = credential_storage_status(k, dir());
  EXPECT_TRUE(status.starts_with("Keychain: unavailable (did not answer in time)\n")) << status;
  EXPECT_EQ(inner.calls, after_save);

  now += std::chrono::seconds(301);
  EXPECT_EQ(*k.lookup(Provider::Claude), "sk-ant-file");
  EXPECT_EQ(inner.calls, after_save + 1);
}

}  // namespace
}  // namespace tindrel::credentials
