#pragma once
// Spaces accepted extraction requests of the whole process at least 2 s apart. Shared by the
// six extraction commands only; a refusal leaves the last accepted instant where it was.
#include <chrono>
#include <expected>
#include <string>

#include "core/rate_limiter.hpp"

namespace tindrel::extraction {

inline constexpr std::chrono::seconds kExtractionInterval{2};

// Refuses with "Please wait {} seconds before making another extraction request".
class ExtractionRateLimiter : public core::RateLimiter {
 public:
  explicit ExtractionRateLimiter(Clock now = [] { return std::chrono::steady_clock::now(); });
};

// EXTRACTION_RATE_LIMIT: created on first use, never freed.
ExtractionRateLimiter& extraction_rate_limit();

std::expected<void, std::string> check_extraction_rate_limit();

}  // namespace tindrel::extraction
