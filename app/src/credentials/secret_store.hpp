#pragma once
// The system credential store, keyed by (service "tindrel-ai", user name). Best effort only:
// every failure is a value, and callers go on without it.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace tindrel::credentials {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // A missing entry is a failure. Error texts are the store's own.
  virtual std::expected<std::string, std::string> get(std::string_view user) = 0;
  virtual std::expected<void, std::string> set(std::string_view user, std::string_view value) = 0;
  virtual std::expected<void, std::string> remove(std::string_view user) = 0;
};

// The desktop's Secret Service through libsecret; each call gives up after `timeout_ms`.
std::unique_ptr<SecretStore> make_system_secret_store(int timeout_ms = 1500);

}  // namespace tindrel::credentials
