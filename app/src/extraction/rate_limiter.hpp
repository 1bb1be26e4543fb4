#pragma once
// Spaces accepted extraction requests of the whole process at least 2 s apart. Shared by the
// six extraction commands only; a refusal leaves the last accepted instant where it was.
#include <chrono>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace tindrel::extraction {

inline constexpr std::chrono::seconds kExtractionInterval{2};

class ExtractionRateLimiter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit ExtractionRateLimiter(Clock now = [] { return std::chrono::steady_clock::now(); });

  // Records now and succeeds, or "Please wait {} seconds before making another extraction request".
  std::expected<void, std::string> check();

  // Tests drive the process-wide limiter with a clock of their own.
  void set_clock(Clock now);

 private:
  std::mutex mutex_;
  Clock now_;
  std::optional<std::chrono::steady_clock::time_point> last_accepted_;
};

// EXTRACTION_RATE_LIMIT: created on first use, never freed.
ExtractionRateLimiter& extraction_rate_limit();

std::expected<void, std::string> check_extraction_rate_limit();

}  // namespace tindrel::extraction
