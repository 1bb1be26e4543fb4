/*
 * Loads and saves the provider keys as one sealed JSON record. Saving runs record, compact JSON,
 * AES-GCM, base64 and an outer JSON envelope; loading undoes these steps in reverse. Both get the
 * file key from the salt beside the file and the directory path. Neither takes the folder lock, so
 * a caller that reads, changes and writes must hold it across both calls.
 */
#include "credentials/credentials_file.hpp"

#include <sys/stat.h>

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <nlohmann/json.hpp>

#include "core/base64.hpp"
#include "core/json/reader.hpp"
#include "core/log.hpp"
#include "credentials/aes_gcm.hpp"
#include "credentials/file_key.hpp"
#include "platform/file_lock.hpp"
#include "platform/private_files.hpp"
#include "platform/project_dirs.hpp"

namespace tindrel::credentials {

// The outer envelope in plain JSON. Nonce and ciphertext are base64 text, and the ciphertext
// includes the GCM tag at its end.
struct EncryptedFile {
  std::uint32_t version = 0;
  std::string nonce;
  std::string ciphertext;
};

}  // namespace tindrel::credentials

// Tells the JSON reader how to fill the struct. The specialisation has to stand before the
// read_text call that uses it. All three fields are required, because an envelope lacking one
// cannot be opened.
template <>
struct tindrel::core::json::Record<tindrel::credentials::EncryptedFile> {
  using T = tindrel::credentials::EncryptedFile;
  static constexpr std::string_view name = "EncryptedFile";
  static constexpr auto fields = std::make_tuple(required("version", &T::version), required("nonce", &T::nonce),
                                                 required("ciphertext", &T::ciphertext));
};

template <>
struct tindrel::core::json::Record<tindrel::credentials::StoredCredentials> {
  using T = tindrel::credentials::StoredCredentials;
  static constexpr std::string_view name = "StoredCredentials";
  // Optional, unlike the envelope's fields: a user with a key for just one provider is a normal
  // state.
  static constexpr auto fields = std::make_tuple(optional("openai_api_key", &T::openai_api_key),
                                                 optional("claude_api_key", &T::claude_api_key));
};

namespace tindrel::credentials {
namespace fs = std::filesystem;
namespace {

spdlog::logger& log() { return core::log::target("tindrel_app_lib::credentials"); }

// Zeroes a secret buffer when it goes out of scope.
template <class Buffer>
struct Wiped {
  Buffer value;
  ~Wiped() {
    if (!value.empty()) OPENSSL_cleanse(value.data(), value.size());
  }
};

std::expected<EncryptedFile, std::string> parse_encrypted_file(std::string_view text) {
  return core::json::read_text<EncryptedFile>(text);
}

std::string serialize_encrypted_file(const EncryptedFile& file) {
  nlohmann::ordered_json j;
  j["version"] = file.version;
  j["nonce"] = file.nonce;
  j["ciphertext"] = file.ciphertext;
  return j.dump(2);
}

// False for every stat failure, not just for a missing file; a path that cannot be reached counts
// as absent too.
bool file_exists(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

}  // namespace

std::expected<fs::path, std::string> credentials_dir() {
  auto dir = platform::config_dir();
  if (dir) log().debug("Credentials config directory: {:?}", dir->string());
  return dir;
}

std::string serialize_stored_credentials(const StoredCredentials& record) {
  nlohmann::ordered_json j;
  // An unset key is written as null, so both names are present in the text. With neither key set
  // it is {"openai_api_key":null,"claude_api_key":null}, 45 bytes, which become 61 once the
  // 16-byte tag is added.
  j["openai_api_key"] = record.openai_api_key ? nlohmann::ordered_json(*record.openai_api_key) : nullptr;
  j["claude_api_key"] = record.claude_api_key ? nlohmann::ordered_json(*record.claude_api_key) : nullptr;
  return j.dump();
}

std::expected<StoredCredentials, std::string> parse_stored_credentials(std::string_view json) {
  return core::json::read_text<StoredCredentials>(json);
}

// Each stage has its own error text, since a caller treats any error as "a file is there but
// cannot be used" and an empty record as "no keys yet". Mixing the two up would let a save
// overwrite a file that still holds a key.
std::expected<StoredCredentials, std::string> load_stored_credentials(const fs::path& dir) {
  const fs::path path = dir / kCredentialsFileName;
  // Comes before the salt step, which would otherwise create a salt, and perhaps the directory, on
  // a mere read.
  if (!file_exists(path)) return StoredCredentials{};
  auto text = platform::read_whole_file(path);
  if (!text) return std::unexpected(fmt::format("Failed to read credentials file: {}", text.error()));
  auto file = parse_encrypted_file(*text);
  if (!file) return std::unexpected(fmt::format("Failed to parse credentials file: {}", file.error()));
  // Checked before any key work: another version may use another layout or key derivation, so
  // nothing after this line could be relied on for it.
  if (file->version != 1)
    return std::unexpected(fmt::format("Unsupported credentials file version: {}", file->version));

  auto salt = load_or_create_salt(dir);
  if (!salt) return std::unexpected(salt.error());
  auto derived = derive_file_key(*salt, dir);
  if (!derived) return std::unexpected(derived.error());
  // The move hands over the vector's buffer, so no second copy stays in derived, and each return
  // below wipes the key.
  Wiped<Bytes> key{std::move(*derived)};

  auto nonce = core::base64::decode(file->nonce);
  if (!nonce) return std::unexpected(fmt::format("Failed to decode nonce: {}", nonce.error()));
  auto sealed = core::base64::decode(file->ciphertext);
  if (!sealed) return std::unexpected(fmt::format("Failed to decode ciphertext: {}", sealed.error()));
  // GCM is used here with exactly 12 bytes, which are 16 base64 characters; a damaged or edited
  // nonce stops here with a clear text.
  if (nonce->size() != kNonceSize)
    return std::unexpected(
        fmt::format("Failed to decode nonce: expected {} bytes, found {}", kNonceSize, nonce->size()));

  auto opened = gcm_open(key.value, *nonce, *sealed);
  // The tag check fails alike for a wrong key and for altered data. The key depends on user, host,
  // directory and salt, so renaming the host is enough to end up here.
  if (!opened) return std::unexpected(std::string("Failed to decrypt credentials (key may have changed)"));
  Wiped<Bytes> plain{std::move(*opened)};
  auto record = parse_stored_credentials(
      std::string_view(reinterpret_cast<const char*>(plain.value.data()), plain.value.size()));
  if (!record) return std::unexpected(fmt::format("Failed to parse decrypted credentials: {}", record.error()));
  return record;
}

// Best effort: without a directory there is nothing to clean, and no failure is reported. The hold
// lasts until return, so it covers both removals.
void remove_interrupted_credential_saves() {
  auto dir = credentials_dir();
  if (!dir) return;
  auto held = platform::config_folder_lock().hold(*dir);
  if (held.contended()) return;  // another process is saving: a temporary file may be its own
  for (const char* name : {kSaltFileName, kCredentialsFileName}) platform::remove_stale_temporaries(*dir / name);
}

// The caller must hold the folder's lock. The credentials file is touched only by the last step,
// so a failure in the salt, key, serialising or sealing steps leaves the stored keys as they were.
std::expected<void, std::string> save_stored_credentials(const fs::path& dir, const StoredCredentials& record,
                                                         OnExisting existing) {
  if (auto made = platform::create_private_dir(dir); !made)
    return std::unexpected(fmt::format("Failed to create config directory: {}", made.error()));
  // Savers hold the folder's lock, so a salt temporary left now is one a killed save left.
  platform::remove_stale_temporaries(dir / kSaltFileName);
  auto salt = load_or_create_salt(dir);
  if (!salt) return std::unexpected(salt.error());
  auto derived = derive_file_key(*salt, dir);
  if (!derived) return std::unexpected(derived.error());
  Wiped<Bytes> key{std::move(*derived)};

  Wiped<std::string> plain;
  // dump() throws on a string that is not valid UTF-8, and a key text reaches this point without
  // an earlier check of that.
  try {
    plain.value = serialize_stored_credentials(record);
  } catch (const nlohmann::json::exception&) {
    // The library's text quotes the offending byte, which belongs to a key: say only what failed.
    return std::unexpected(std::string("Failed to serialize credentials: a key is not valid UTF-8"));
  }
  // Drawn anew for each save, because the file key stays the same from save to save and GCM loses
  // its protection when a nonce repeats under one key.
  auto nonce = random_bytes(kNonceSize);
  if (!nonce) return std::unexpected(fmt::format("Failed to encrypt credentials: {}", nonce.error()));
  auto sealed = gcm_seal(key.value, *nonce,
                         std::span(reinterpret_cast<const std::uint8_t*>(plain.value.data()), plain.value.size()));
  if (!sealed) return std::unexpected(fmt::format("Failed to encrypt credentials: {}", sealed.error()));

  // The 1 is the version that load_stored_credentials accepts; change both together. The nonce is
  // stored in the clear because opening needs it, and it is no secret.
  const std::string text = serialize_encrypted_file({1, core::base64::encode(*nonce), core::base64::encode(*sealed)});
  const fs::path path = dir / kCredentialsFileName;
  if (existing == OnExisting::KeepAside) {
    // Stays empty when no file was set aside; the warning tells the user where the old one went.
    fs::path kept;
    auto written = platform::replace_private_file_keeping_old(path, text, "unreadable", kept);
    if (!written) return std::unexpected(fmt::format("Failed to write credentials file: {}", written.error()));
    if (!kept.empty()) log().warn("Kept the unreadable credentials file as {:?}", kept.string());
    return {};
  }
  auto written = platform::write_private_file(path, text);
  if (!written) return std::unexpected(fmt::format("Failed to write credentials file: {}", written.error()));
  return {};
}

}  // namespace tindrel::credentials
