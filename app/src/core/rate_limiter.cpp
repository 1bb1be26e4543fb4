/*
 * Compares the clock with the last accepted instant under one lock, so of several simultaneous
 * callers only one can take an interval. The clock and refusal callbacks run under that lock and
 * must not call back into the limiter.
 */
#include "core/rate_limiter.hpp"

namespace tindrel::core {

RateLimiter::RateLimiter(std::chrono::steady_clock::duration interval, Refusal refusal, Clock now)
    : interval_(interval), refusal_(std::move(refusal)), now_(std::move(now)) {}

std::expected<void, std::string> RateLimiter::check() {
  std::lock_guard lock(mutex_);
  const auto now = now_();
  if (last_accepted_) {
    const auto since = now - *last_accepted_;
    // A request exactly one interval later is accepted.
    if (since < interval_) return std::unexpected(refusal_(since));
  }
  last_accepted_ = now;
  return {};
}

void RateLimiter::set_clock(Clock now) {
  std::lock_guard lock(mutex_);
  now_ = std::move(now);
}

}  // namespace tindrel::core
