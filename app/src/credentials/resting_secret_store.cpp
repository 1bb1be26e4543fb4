#include "credentials/resting_secret_store.hpp"

#include "core/log.hpp"

namespace tindrel::credentials {

RestingSecretStore::RestingSecretStore(std::unique_ptr<SecretStore> inner, std::chrono::seconds rest, Clock now)
    : inner_(std::move(inner)), rest_(rest), now_(std::move(now)) {}

template <typename Call>
auto RestingSecretStore::ask(Call call) -> decltype(call()) {
  {
    std::lock_guard lock(mutex_);
    if (resting_until_ && now_() < *resting_until_) return std::unexpected(std::string(kStoreResting));
    resting_until_.reset();
  }
  auto result = call();
  if (!result && result.error() == kStoreTimedOut) {
    std::lock_guard lock(mutex_);
    resting_until_ = now_() + rest_;
    core::log::target("tindrel_app_lib::credentials")
        .warn("Secure storage did not answer in time; not asked again for {} s", rest_.count());
  }
  return result;
}

std::expected<std::string, std::string> RestingSecretStore::get(std::string_view user) {
  return ask([&] { return inner_->get(user); });
}

std::expected<void, std::string> RestingSecretStore::set(std::string_view user, std::string_view value) {
  return ask([&] { return inner_->set(user, value); });
}

std::expected<void, std::string> RestingSecretStore::remove(std::string_view user) {
  return ask([&] { return inner_->remove(user); });
}

std::optional<std::string> RestingSecretStore::unavailable_reason() {
  std::lock_guard lock(mutex_);
  if (resting_until_ && now_() < *resting_until_) return std::string("did not answer in time");
  return std::nullopt;
}

}  // namespace tindrel::credentials
