#pragma once
// GENERATION_RATE_LIMIT: at most one accepted request of the three generation commands per
// 2 s, separate from the extraction limiter. A refused request leaves the window where it is.
#include <chrono>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace tindrel::generation {

class RateLimiter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit RateLimiter(Clock clock = [] { return std::chrono::steady_clock::now(); }) : clock_(std::move(clock)) {}

  // Success stores now as the last accepted instant; a refusal is
  // "Rate limit: Please wait {n} second{s} before generating again".
  std::expected<void, std::string> check();
  // Tests drive the limiter with a clock of their own.
  void use_clock(Clock clock);

 private:
  std::mutex mutex_;
  Clock clock_;
  std::optional<std::chrono::steady_clock::time_point> last_accepted_;
};

RateLimiter& generation_rate_limit();
std::expected<void, std::string> check_generation_rate_limit();

}  // namespace tindrel::generation
