/*
 * Admits a request when none was accepted before or when the interval since the last accepted one
 * has passed. Reading the clock, comparing and recording happen under one lock, so two threads
 * cannot both pass within the same interval.
 */
#include "extraction/rate_limiter.hpp"

#include <fmt/format.h>

namespace tindrel::extraction {

ExtractionRateLimiter::ExtractionRateLimiter(Clock now) : now_(std::move(now)) {}

std::expected<void, std::string> ExtractionRateLimiter::check() {
  std::lock_guard lock(mutex_);
  const auto now = now_();
  if (last_accepted_) {
    // A clock reading earlier than the instant counts as no time elapsed.
    const auto elapsed = now > *last_accepted_ ? now - *last_accepted_ : std::chrono::steady_clock::duration::zero();
    if (elapsed < kExtractionInterval) {
      const auto remaining = kExtractionInterval - elapsed;
      // The cast drops the fraction and the message adds one: 0.5 s elapsed leaves 1.5 s, shown as
      // 2, while 0 s elapsed leaves exactly 2 s, shown as 3.
      const auto whole = std::chrono::duration_cast<std::chrono::seconds>(remaining).count();
      return std::unexpected(
          fmt::format("Please wait {} seconds before making another extraction request", whole + 1));
    }
  }
  last_accepted_ = now;
  return {};
}

void ExtractionRateLimiter::set_clock(Clock now) {
  std::lock_guard lock(mutex_);
  now_ = std::move(now);
}

ExtractionRateLimiter& extraction_rate_limit() {
  static auto* limiter = new ExtractionRateLimiter();
  return *limiter;
}

std::expected<void, std::string> check_extraction_rate_limit() { return extraction_rate_limit().check(); }

}  // namespace tindrel::extraction
