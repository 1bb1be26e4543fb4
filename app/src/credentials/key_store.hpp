#pragma once
// The user's two provider keys, read from three sources in order: the system credential store
// (best effort), the encrypted credentials file (the store that keeps them), the provider's
// environment variable when not empty. Holds no state: every call reads the sources again.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "credentials/secret_store.hpp"
#include "models/provider.hpp"
#include "platform/file_lock.hpp"

namespace tindrel::credentials {

using models::Provider;

// A provider key is a short text; a longer one is refused before anything is derived,
// encrypted or asked of the credential store.
inline constexpr std::size_t kMaxApiKeyBytes = 4096;

struct KeySources {
  SecretStore& store;
  std::function<std::expected<std::filesystem::path, std::string>()> dir;
  std::function<std::optional<std::string>(const char* name)> env;
};

class KeyStore {
 public:
  explicit KeyStore(KeySources sources) : src_(std::move(sources)) {}

  std::expected<std::string, std::string> lookup(Provider p);
  // As lookup, with the message for a request that cannot go without the key.
  std::expected<std::string, std::string> resolve(Provider p);
  // The storage word "encrypted_file", or the provider's save message.
  std::expected<std::string, std::string> save(Provider p, const std::string& key);
  std::expected<void, std::string> remove(Provider p);

  // The credential-store wrappers, with their messages.
  std::expected<std::string, std::string> keychain_get(const std::string& user);
  std::expected<void, std::string> keychain_set(const std::string& user, const std::string& value);
  std::expected<void, std::string> keychain_delete(const std::string& user);
  // Why the credential store is not asked at the moment, if it is not.
  std::optional<std::string> keychain_unavailable_reason() { return src_.store.unavailable_reason(); }

 private:
  KeySources src_;
};

// Held across each read-change-write of the credentials file in `dir`, by threads and
// processes alike.
[[nodiscard]] platform::FileLockHold hold_credentials_file(const std::filesystem::path& dir);

// The process's key store: the libsecret store, the configuration directory, the real
// environment.
KeyStore& process_key_store();

}  // namespace tindrel::credentials
