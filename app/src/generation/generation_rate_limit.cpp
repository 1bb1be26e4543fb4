/*
 * Supplies the shared core::RateLimiter with a two-second interval and the refusal wording, and
 * keeps one limiter for the whole process.
 */
#include "generation/generation_rate_limit.hpp"

#include <cmath>

#include <fmt/format.h>

namespace tindrel::generation {
namespace {

constexpr std::chrono::seconds kInterval{2};

std::string refusal(std::chrono::steady_clock::duration since_accepted) {
  const double rest = std::chrono::duration<double>(kInterval - since_accepted).count();
  // Rounding up keeps a short rest from reading as 0: 0.5 s after an accepted request, 1.5 s
  // remain and the text says 2 seconds; after 1.4 s it says 1 second.
  const auto n = static_cast<long long>(std::ceil(rest));
  return fmt::format("Rate limit: Please wait {} second{} before generating again", n, n == 1 ? "" : "s");
}

}  // namespace

GenerationRateLimiter::GenerationRateLimiter(Clock clock) : core::RateLimiter(kInterval, refusal, std::move(clock)) {}

GenerationRateLimiter& generation_rate_limit() {
  static GenerationRateLimiter limiter;
  return limiter;
}

std::expected<void, std::string> check_generation_rate_limit() { return generation_rate_limit().check(); }

}  // namespace tindrel::generation
