/*
 * Supplies the refusal text and the one process-wide limiter, on which check_extraction_rate_limit
 * runs its check.
 */
#include "extraction/extraction_rate_limit.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace tindrel::extraction {
namespace {

std::string refusal(std::chrono::steady_clock::duration since_accepted) {
  // A clock reading earlier than the instant counts as no time elapsed.
  const auto elapsed = std::max(since_accepted, std::chrono::steady_clock::duration::zero());
  const auto remaining = kExtractionInterval - elapsed;
  // The cast drops the fraction and one is added: 0.5 s after the last request 1.5 s remain, cut
  // to 1, reported as 2.
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(remaining).count();
  return fmt::format("Please wait {} seconds before making another extraction request", whole + 1);
}

}  // namespace

ExtractionRateLimiter::ExtractionRateLimiter(Clock now)
    : core::RateLimiter(kExtractionInterval, refusal, std::move(now)) {}

ExtractionRateLimiter& extraction_rate_limit() {
  // Initialising a local static is thread-safe, so concurrent first callers share one limiter.
  static auto* limiter = new ExtractionRateLimiter();
  return *limiter;
}

std::expected<void, std::string> check_extraction_rate_limit() { return extraction_rate_limit().check(); }

}  // namespace tindrel::extraction
