#pragma once
// A credential store that stops asking a store which did not answer in time: a hung Secret
// Service would otherwise stall every key command for its whole time-out, again and again.
// After `rest` it is asked again.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "credentials/secret_store.hpp"

namespace tindrel::credentials {

class RestingSecretStore final : public SecretStore {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  RestingSecretStore(std::unique_ptr<SecretStore> inner, std::chrono::seconds rest,
                     Clock now = std::chrono::steady_clock::now);

  std::expected<std::string, std::string> get(std::string_view user) override;
  std::expected<void, std::string> set(std::string_view user, std::string_view value) override;
  std::expected<void, std::string> remove(std::string_view user) override;
  std::optional<std::string> unavailable_reason() override;

 private:
  // The inner store's answer, or the resting error without asking it.
  template <typename Call>
  auto ask(Call call) -> decltype(call());

  std::unique_ptr<SecretStore> inner_;
  std::chrono::seconds rest_;
  Clock now_;
  std::mutex mutex_;
  std::optional<std::chrono::steady_clock::time_point> resting_until_;
};

}  // namespace tindrel::credentials
