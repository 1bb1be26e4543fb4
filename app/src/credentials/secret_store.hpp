#pragma once
// The system credential store, keyed by (service "tindrel-ai", user name). Best effort only:
// every failure is a value, and callers go on without it.
#include <expected>
#include <memory>
#include <optional>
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
  // Why the store is known to be unusable right now without asking it, if it is.
  virtual std::optional<std::string> unavailable_reason() { return std::nullopt; }
};

// The error of a call that the store did not answer within its time-out, and of a call not
// made because the store is resting after one.
inline constexpr std::string_view kStoreTimedOut = "Secure storage did not answer in time";
inline constexpr std::string_view kStoreResting = "Secure storage did not answer in time earlier; not asked again yet";

// The desktop's Secret Service through libsecret; each call gives up after `timeout_ms`.
std::unique_ptr<SecretStore> make_system_secret_store(int timeout_ms = 1500);

}  // namespace tindrel::credentials
