#pragma once
// GENERATION_RATE_LIMIT: at most one accepted request of the three generation commands per
// 2 s, separate from the extraction limiter. A refused request leaves the window where it is.
#include <chrono>
#include <expected>
#include <string>

#include "core/rate_limiter.hpp"

namespace tindrel::generation {

// Refuses with "Rate limit: Please wait {n} second{s} before generating again".
class GenerationRateLimiter : public core::RateLimiter {
 public:
  explicit GenerationRateLimiter(Clock clock = [] { return std::chrono::steady_clock::now(); });
};

GenerationRateLimiter& generation_rate_limit();
std::expected<void, std::string> check_generation_rate_limit();

}  // namespace tindrel::generation
