#include "credentials/credentials_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/base64.hpp"
#include "credentials/aes_gcm.hpp"
#include "credentials/file_key.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/write_limit.hpp"

namespace tindrel::credentials {
namespace {

namespace fs = std::filesystem;
using testing::slurp;
using testing::spit;
using testing::TempDir;

const StoredCredentials kBoth{"sk-openai-1", "sk-ant-claude-2"};

class CredentialsFile : public ::testing::Test {
 protected:
  fs::path dir() const { return tmp_.path() / "cfg"; }
  fs::path enc() const { return dir() / kCredentialsFileName; }
  fs::path salt() const { return dir() / kSaltFileName; }

  // Seals `plaintext` under this directory's key, as a save would, with a chosen nonce.
  void write_sealed(const std::string& plaintext, std::optional<Bytes> nonce = std::nullopt) {
    auto s = load_or_create_salt(dir());
    ASSERT_TRUE(s) << s.error();
    auto key = derive_file_key(*s, dir());
    ASSERT_TRUE(key);
    Bytes n = nonce.value_or(Bytes(kNonceSize, 7));
    Bytes padded_nonce = n;
    padded_nonce.resize(kNonceSize);
    auto sealed = gcm_seal(*key, padded_nonce,
                           std::span(reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()));
    ASSERT_TRUE(sealed);
    write_file(1, core::base64::encode(n), core::base64::encode(*sealed));
  }
  void write_file(std::uint32_t version, const std::string& nonce, const std::string& ct) {
    spit(enc(),
         fmt::format("{{\n  \"version\": {},\n  \"nonce\": \"{}\",\n  \"ciphertext\": \"{}\"\n}}", version, nonce, ct));
  }
  nlohmann::json saved_json() const { return nlohmann::json::parse(slurp(enc())); }

  TempDir tmp_;
};

TEST_F(CredentialsFile, AbsentFileIsTheEmptyRecordAndCreatesNothing) {
  auto loaded = load_stored_credentials(dir());
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, StoredCredentials{});
  EXPECT_FALSE(fs::exists(dir()));
}

TEST_F(CredentialsFile, RoundTripsBothKeysExactly) {
  for (const StoredCredentials& record :
       {kBoth, StoredCredentials{std::nullopt, "only-claude"}, StoredCredentials{"", std::nullopt},
        StoredCredentials{"  spaced \"quoted\" ünïcode  ", "x"}, StoredCredentials{}}) {
    ASSERT_TRUE(save_stored_credentials(dir(), record));
    auto loaded = load_stored_credentials(dir());
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(*loaded, record);
  }
}

TEST_F(CredentialsFile, WritesTheExactLayoutPrivately) {
  ASSERT_TRUE(save_stored_credentials(dir(), kBoth));
  const std::string text = slurp(enc());
  auto j = saved_json();
  EXPECT_EQ(text, fmt::format("{{\n  \"version\": 1,\n  \"nonce\": \"{}\",\n  \"ciphertext\": \"{}\"\n}}",
                              j["nonce"].get<std::string>(), j["ciphertext"].get<std::string>()));
  EXPECT_EQ(j["nonce"].get<std::string>().size(), 16u);
  // Plaintext {"openai_api_key":"sk-openai-1","claude_api_key":"sk-ant-claude-2"} plus the tag.
  auto ct = core::base64::decode(j["ciphertext"].get<std::string>());
  ASSERT_TRUE(ct);
  EXPECT_EQ(ct->size(), serialize_stored_credentials(kBoth).size() + kTagSize);
  EXPECT_EQ(serialize_stored_credentials(kBoth),
            R"({"openai_api_key":"sk-openai-1","claude_api_key":"sk-ant-claude-2"})");
  EXPECT_EQ(serialize_stored_credentials({}), R"({"openai_api_key":null,"claude_api_key":null})");

  const std::string salt_text = slurp(salt());
  EXPECT_EQ(salt_text.size(), 44u);
  EXPECT_EQ(salt_text.back(), '=');

  struct stat st {};
  ASSERT_EQ(::stat(enc().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(salt().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Nothing but the two files is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 2);
}

TEST_F(CredentialsFile, EverySaveUsesAFreshNonceAndKeepsTheSalt) {
  ASSERT_TRUE(save_stored_credentials(dir(), kBoth));
  auto first = saved_json();
  const std::string salt_before = slurp(salt());
  ASSERT_TRUE(save_stored_credentials(dir(), kBoth));
  auto second = saved_json();
  EXPECT_NE(first["nonce"], second["nonce"]);
  EXPECT_NE(first["ciphertext"], second["ciphertext"]);
  EXPECT_EQ(slurp(salt()), salt_before);
}

TEST_F(CredentialsFile, FileFromAnotherDirectoryOrSaltDoesNotDecrypt) {
  ASSERT_TRUE(save_stored_credentials(dir(), kBoth));
  // The directory path is part of the password: a copy elsewhere has another key.
  const fs::path other = tmp_.path() / "moved";
  fs::create_directory(other);
  fs::copy_file(enc(), other / kCredentialsFileName);
  fs::copy_file(salt(), other / kSaltFileName);
  auto moved = load_stored_credentials(other);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), "Failed to decrypt credentials (key may have changed)");

  // A lost salt file: the load writes a new one, which cannot open the old file.
  fs::remove(salt());
  auto resalted = load_stored_credentials(dir());
  ASSERT_FALSE(resalted);
  EXPECT_EQ(resalted.error(), "Failed to decrypt credentials (key may have changed)");
  EXPECT_EQ(slurp(salt()).size(), 44u);
}

TEST_F(CredentialsFile, PasswordJoinsUserHostAndDirectory) {
  EXPECT_EQ(build_password({"ann", "box", "/home/ann/.config/tindrel/tindrel-ai/config"}),
            "ann:box:/home/ann/.config/tindrel/tindrel-ai/config");
  EXPECT_EQ(build_password({std::nullopt, std::nullopt, "/d"}), "unknown:unknown:/d");
  // The derivation is pinned: a change here would make every stored file unreadable.
  // Reference: the argon2 tool with -id -t 2 -k 19456 -p 1 -l 32.
  const std::string salt_text = "saltsaltsaltsaltsaltsaltsaltsalt";
  auto key = derive_file_key_from(Bytes(salt_text.begin(), salt_text.end()), "ann:box:/d");
  ASSERT_TRUE(key);
  EXPECT_EQ(core::base64::encode(*key), "1RlYBBf4u/eiRpKKzoV0EQ5X+y6sCrid2DPHQrMq1r8=");
}

TEST_F(CredentialsFile, DamagedFilesFailInOrderWithTheirMessages) {
  ASSERT_TRUE(save_stored_credentials(dir(), kBoth));
  const auto good = saved_json();
  const std::string nonce = good["nonce"];
  const std::string ct = good["ciphertext"];
  std::string flipped = ct;
  flipped[3] = flipped[3] == 'A' ? 'B' : 'A';

  struct Case {
    const char* name;
    std::string content;
    std::string message;  // exact, or a prefix when ending in ": "
  };
  auto file = [](const std::string& version, const std::string& n, const std::string& c) {
    return fmt::format(R"({{"version": {}, "nonce": "{}", "ciphertext": "{}"}})", version, n, c);
  };
  const std::vector<Case> cases = {
      {"version 2", file("2", nonce, ct), "Unsupported credentials file version: 2"},
      {"version as text", file("\"1\"", nonce, ct), "Failed to parse credentials file: "},
      {"negative version", file("-1", nonce, ct), "Failed to parse credentials file: "},
      {"fractional version", file("1.5", nonce, ct), "Failed to parse credentials file: "},
      {"version too big", file("4294967297", nonce, ct), "Failed to parse credentials file: "},
      {"null nonce", R"({"version":1,"nonce":null,"ciphertext":"AAAA"})", "Failed to parse credentials file: "},
      {"missing ciphertext", R"({"version":1,"nonce":"AAAA"})", "Failed to parse credentials file: "},
      {"duplicate key", R"({"version":1,"version":1,"nonce":"AAAA","ciphertext":"AAAA"})",
       "Failed to parse credentials file: "},
      {"text after the object", file("1", nonce, ct) + " x", "Failed to parse credentials file: "},
      {"not JSON", "garbage", "Failed to parse credentials file: "},
      {"nonce not Base64", file("1", "!!!!", ct), "Failed to decode nonce: "},
      {"nonce without padding", file("1", nonce.substr(0, 15), ct), "Failed to decode nonce: "},
      {"ciphertext not Base64", file("1", nonce, "abc"), "Failed to decode ciphertext: "},
      {"nonce of 8 bytes", file("1", "AAAAAAAAAAA=", ct), "Failed to decode nonce: "},
      {"nonce of 16 bytes", file("1", "AAAAAAAAAAAAAAAAAAAAAA==", ct), "Failed to decode nonce: "},
      {"ciphertext shorter than the tag", file("1", nonce, "AAAA"),
       "Failed to decrypt credentials (key may have changed)"},
      {"tampered ciphertext", file("1", nonce, flipped), "Failed to decrypt credentials (key may have changed)"},
      {"other nonce", file("1", "AAAAAAAAAAAAAAAA", ct), "Failed to decrypt credentials (key may have changed)"},
  };
  for (const auto& c : cases) {
    spit(enc(), c.content);
    auto loaded = load_stored_credentials(dir());
    ASSERT_FALSE(loaded) << c.name;
    if (c.message.ends_with(": "))
      EXPECT_TRUE(loaded.error().starts_with(c.message) && loaded.error().size() > c.message.size())
          << c.name << ": " << loaded.error();
    else
      EXPECT_EQ(loaded.error(), c.message) << c.name;
  }
}

TEST_F(CredentialsFile, UnsupportedVersionIsReportedBeforeTheSaltIsRead) {
  fs::create_directory(dir());
  write_file(2, "AAAAAAAAAAAAAAAA", "AAAA");
  auto loaded = load_stored_credentials(dir());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "Unsupported credentials file version: 2");
  EXPECT_FALSE(fs::exists(salt()));
}

TEST_F(CredentialsFile, DecryptedRecordRules) {
  fs::create_directory(dir());
  struct Case {
    std::string plaintext;
    std::optional<StoredCredentials> record;  // nullopt: parse failure
  };
  const std::vector<Case> cases = {
      {"{}", StoredCredentials{}},
      {R"({"claude_api_key":"c","extra":{"a":[1]},"openai_api_key":null})", StoredCredentials{std::nullopt, "c"}},
      {R"({"openai_api_key":""})", StoredCredentials{"", std::nullopt}},
      {R"({"openai_api_key":"a","openai_api_key":"b"})", std::nullopt},
      {R"({"openai_api_key":5})", std::nullopt},
      {R"(["x"])", std::nullopt},
  };
  for (const auto& c : cases) {
    write_sealed(c.plaintext);
    auto loaded = load_stored_credentials(dir());
    if (c.record) {
      ASSERT_TRUE(loaded) << c.plaintext << ": " << loaded.error();
      EXPECT_EQ(*loaded, *c.record) << c.plaintext;
    } else {
      ASSERT_FALSE(loaded) << c.plaintext;
      EXPECT_TRUE(loaded.error().starts_with("Failed to parse decrypted credentials: ")) << loaded.error();
    }
  }
}

TEST_F(CredentialsFile, SaltFileRules) {
  fs::create_directory(dir());
  const std::string b64_32 = core::base64::encode(Bytes(32, 9));
  struct Case {
    std::string text;
    std::string message;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {b64_32 + "\n", ""},
      {"  " + b64_32 + " \r\n", ""},
      {core::base64::encode(Bytes(31, 9)), "Invalid salt length"},
      {core::base64::encode(Bytes(33, 9)), "Invalid salt length"},
      {"not base64 at all!", "Failed to decode salt: "},
      {b64_32.substr(0, 43), "Failed to decode salt: "},
  };
  for (const auto& c : cases) {
    spit(salt(), c.text);
    auto s = load_or_create_salt(dir());
    if (c.message.empty()) {
      ASSERT_TRUE(s) << c.text << ": " << s.error();
      EXPECT_EQ(*s, Bytes(32, 9));
    } else {
      ASSERT_FALSE(s) << c.text;
      EXPECT_TRUE(s.error().starts_with(c.message)) << s.error();
    }
  }
  // A bad salt also stops a save before anything is written.
  spit(salt(), core::base64::encode(Bytes(31, 9)));
  auto saved = save_stored_credentials(dir(), kBoth);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Invalid salt length");
  EXPECT_FALSE(fs::exists(enc()));
}

TEST_F(CredentialsFile, KeyThatIsNotUtf8IsRefusedNotThrown) {
  auto saved = save_stored_credentials(dir(), StoredCredentials{"\xff\xfe", std::nullopt});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Failed to serialize credentials: a key is not valid UTF-8");
  EXPECT_FALSE(fs::exists(enc()));
}

TEST_F(CredentialsFile, KeepAsideKeepsTheUnreadableFile) {
  fs::create_directory(dir());
  spit(enc(), "unreadable");
  testing::LogCapture log("tindrel_app_lib::credentials");
  ASSERT_TRUE(save_stored_credentials(dir(), kBoth, OnExisting::KeepAside));
  EXPECT_EQ(*load_stored_credentials(dir()), kBoth);
  int kept = 0;
  for (const auto& e : fs::directory_iterator(dir())) {
    if (e.path().filename().string().starts_with(".credentials.enc.unreadable-")) {
      ++kept;
      EXPECT_EQ(slurp(e.path()), "unreadable");
      // The path is quoted once in the log record.
      EXPECT_NE(log.text().find(fmt::format("Kept the unreadable credentials file as \"{}\"", e.path().string())),
                std::string::npos)
          << log.text();
    }
  }
  EXPECT_EQ(kept, 1);
}

TEST_F(CredentialsFile, TheDirectorysDebugLineQuotesThePath) {
  testing::LogCapture log("tindrel_app_lib::credentials");
  auto dir = credentials_dir();
  ASSERT_TRUE(dir) << dir.error();
  // Quoted by the line itself, whatever the formatting library does with paths.
  EXPECT_NE(log.text().find(fmt::format("debug: Credentials config directory: \"{}\"", dir->string())),
            std::string::npos)
      << log.text();
}

TEST_F(CredentialsFile, SaveThatCannotFinishLeavesTheOldFileIntact) {
  ASSERT_TRUE(save_stored_credentials(dir(), kBoth));
  const std::string before = slurp(enc());
  // The save dies between writing the new file and renaming it.
  EXPECT_TRUE(testing::run_with_write_limit(64, [&] {
    auto saved = save_stored_credentials(dir(), StoredCredentials{"new", "new"});
    return !saved && saved.error().starts_with("Failed to write credentials file: ");
  }));
  EXPECT_EQ(slurp(enc()), before);
  EXPECT_EQ(*load_stored_credentials(dir()), kBoth);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace tindrel::credentials
