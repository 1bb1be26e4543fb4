#pragma once
// The encrypted credentials file ".credentials.enc" in the credentials directory: one JSON
// record {version, nonce, ciphertext} sealing the user's provider keys with AES-256-GCM.
// The file key is derived once per process for an unchanged salt (file_key_cache.hpp).
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace tindrel::credentials {

inline constexpr const char* kCredentialsFileName = ".credentials.enc";

struct StoredCredentials {
  std::optional<std::string> openai_api_key;
  std::optional<std::string> claude_api_key;
  bool operator==(const StoredCredentials&) const = default;
};

// The configuration directory (not created here).
std::expected<std::filesystem::path, std::string> credentials_dir();

// An absent file is the empty record; nothing is created then.
std::expected<StoredCredentials, std::string> load_stored_credentials(const std::filesystem::path& dir);

enum class OnExisting {
  Replace,
  // Keeps the file being replaced under another name beside it (it could not be read, and
  // may still hold a key that matters).
  KeepAside,
};

std::expected<void, std::string> save_stored_credentials(const std::filesystem::path& dir,
                                                         const StoredCredentials& record,
                                                         OnExisting existing = OnExisting::Replace);

// Removes the temporary files that saves of the credentials and salt files left when they were
// killed before their rename; run at start, before anything reads the files.
void remove_interrupted_credential_saves();

// Text forms, exposed for tests of the format.
std::string serialize_stored_credentials(const StoredCredentials& record);
std::expected<StoredCredentials, std::string> parse_stored_credentials(std::string_view json);

}  // namespace tindrel::credentials
