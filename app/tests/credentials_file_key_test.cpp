// The credentials file's key is derived once per process for an unchanged salt and password, and
// anew as soon as either changes; temporaries a killed save left beside the files are removed.
#include "credentials/file_key_cache.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "core/base64.hpp"
#include "credentials/credentials_file.hpp"
#include "credentials/file_key.hpp"
#include "support/temp_dir.hpp"

namespace tindrel::credentials {
namespace {

namespace fs = std::filesystem;

// Stands in for Argon2id: the key names the inputs and the derivation's number.
struct CountingDerive {
  int* count;
  std::expected<Bytes, std::string> operator()(const Bytes& salt, const std::string& password) const {
    ++*count;
    if (password == "fails") return std::unexpected(std::string("Failed to derive key: test"));
    Bytes key(kKeySize, static_cast<std::uint8_t>(*count));
    key[0] = salt.empty() ? 0 : salt[0];
    key[1] = static_cast<std::uint8_t>(password.size());
    return key;
  }
};

TEST(FileKeyCache, DerivesAgainOnlyWhenSaltOrPasswordChange) {
  int derived = 0;
  FileKeyCache cache{CountingDerive{&derived}};
  const Bytes a(kSaltSize, 1), b(kSaltSize, 2);
  struct Step {
    const Bytes* salt;
    const char* password;
    int derivations;  // after the step
    int key_from;     // the derivation whose key is handed out
  };
  for (const auto& s :
       {Step{&a, "u:h:/d", 1, 1}, Step{&a, "u:h:/d", 1, 1}, Step{&b, "u:h:/d", 2, 2}, Step{&a, "u:h:/d", 3, 3},
        Step{&a, "u:h:/e", 4, 4}, Step{&a, "u:h:/e", 4, 4}, Step{&a, "fails", 5, 0}, Step{&a, "u:h:/e", 6, 6}}) {
    auto key = cache.key(*s.salt, s.password);
    EXPECT_EQ(derived, s.derivations) << s.password;
    if (s.key_from == 0) {
      EXPECT_FALSE(key);
      continue;
    }
    ASSERT_TRUE(key) << key.error();
    EXPECT_EQ((*key)[2], s.key_from);
    EXPECT_EQ((*key)[0], (*s.salt)[0]);
  }
  cache.wipe();
  ASSERT_TRUE(cache.key(a, "u:h:/e"));
  EXPECT_EQ(derived, 7) << "a wiped key is derived again";
}

TEST(FileKeyCache, TheProcessKeyIsArgon2idOfTheFile) {
  const Bytes salt(kSaltSize, 9);
  testing::TempDir tmp;
  auto cached = derive_file_key(salt, tmp.path());
  auto direct = derive_file_key_from(salt, build_password(password_parts_for(tmp.path())));
  ASSERT_TRUE(cached && direct);
  EXPECT_EQ(*cached, *direct);
  EXPECT_EQ(*derive_file_key(salt, tmp.path()), *direct);
}

// A salt file replaced under a running process (another copy of the program made a new one)
// gives that salt's key, not the one held: the file it seals is read, the old one no longer.
TEST(FileKeyCache, AChangedSaltFileIsNotReadWithTheHeldKey) {
  testing::TempDir tmp;
  const fs::path dir = tmp.path() / "cfg";
  ASSERT_TRUE(save_stored_credentials(dir, {"sk-first", std::nullopt}));
  const std::string first_salt = testing::slurp(dir / kSaltFileName);
  const std::string first_file = testing::slurp(dir / kCredentialsFileName);
  ASSERT_EQ(load_stored_credentials(dir)->openai_api_key, "sk-first");

  testing::spit(dir / kSaltFileName, core::base64::encode(Bytes(kSaltSize, 0x5a)));
  auto stale = load_stored_credentials(dir);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error(), "Failed to decrypt credentials (key may have changed)");
  ASSERT_TRUE(save_stored_credentials(dir, {"sk-second", std::nullopt}));
  EXPECT_EQ(load_stored_credentials(dir)->openai_api_key, "sk-second");

  testing::spit(dir / kSaltFileName, first_salt);
  testing::spit(dir / kCredentialsFileName, first_file);
  EXPECT_EQ(load_stored_credentials(dir)->openai_api_key, "sk-first");
}

TEST(CredentialsFileSave, RemovesTemporariesThatKilledSavesLeft) {
  testing::TempDir tmp;
  const fs::path dir = tmp.path() / "cfg";
  ASSERT_TRUE(save_stored_credentials(dir, {"sk-1", std::nullopt}));
  const std::vector<std::string> left = {"..credentials.salt.tmp-Ab12Cd", "..credentials.enc.tmp-Xy34Zw"};
  for (const auto& name : left) testing::spit(dir / name, "half");
  ASSERT_TRUE(save_stored_credentials(dir, {"sk-2", std::nullopt}));
  for (const auto& name : left) EXPECT_FALSE(fs::exists(dir / name)) << name;
  EXPECT_EQ(load_stored_credentials(dir)->openai_api_key, "sk-2");
}

}  // namespace
}  // namespace tindrel::credentials
