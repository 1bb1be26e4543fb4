/*
 * Lets a generation request through when two seconds have passed since the last accepted one,
 * using one limiter shared by the process.
 */
#include "generation/rate_limit.hpp"

#include <cmath>

#include <fmt/format.h>

namespace tindrel::generation {

std::expected<void, std::string> RateLimiter::check() {
  using namespace std::chrono;
  std::lock_guard lock(mutex_);
  // Read under the lock, so use_clock cannot replace the clock during the call.
  const auto now = clock_();
  if (last_accepted_) {
    const auto elapsed = now - *last_accepted_;
    if (elapsed < seconds(2)) {
      const double rest = duration<double>(seconds(2) - elapsed).count();
      const auto n = static_cast<long long>(std::ceil(rest));
      return std::unexpected(
          fmt::format("Rate limit: Please wait {} second{} before generating again", n, n == 1 ? "" : "s"));
    }
  }
  // Reached on acceptance alone. After a request accepted at 0 s, one at 0.5 s is told to wait 2
  // seconds, and one at exactly 2 s passes.
  last_accepted_ = now;
  return {};
}

void RateLimiter::use_clock(Clock clock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
}

RateLimiter& generation_rate_limit() {
  static RateLimiter limiter;
  return limiter;
}

std::expected<void, std::string> check_generation_rate_limit() { return generation_rate_limit().check(); }

}  // namespace tindrel::generation
