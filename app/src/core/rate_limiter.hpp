#pragma once
// At most one accepted request per interval. An accepted request records its instant; a refused
// one leaves it where it was and gets its owner's message.
#include <chrono>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace tindrel::core {

class RateLimiter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // The message of a refusal from the time since the last accepted request, which is negative
  // when the clock reads earlier than that.
  using Refusal = std::function<std::string(std::chrono::steady_clock::duration since_accepted)>;

  RateLimiter(std::chrono::steady_clock::duration interval, Refusal refusal, Clock now);

  // Records now and succeeds, or the refusal's message.
  std::expected<void, std::string> check();

  // Tests drive a process-wide limiter with a clock of their own.
  void set_clock(Clock now);

 private:
  std::mutex mutex_;
  const std::chrono::steady_clock::duration interval_;
  const Refusal refusal_;
  Clock now_;
  std::optional<std::chrono::steady_clock::time_point> last_accepted_;
};

}  // namespace tindrel::core
