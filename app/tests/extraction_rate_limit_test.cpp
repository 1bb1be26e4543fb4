#include "extraction/extraction_rate_limit.hpp"

#include <gtest/gtest.h>

namespace tindrel::extraction {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct ManualClock {
  Clock::time_point now = Clock::time_point(100s);
  ExtractionRateLimiter::Clock fn() {
    return [this] { return now; };
  }
};

TEST(ExtractionRateLimit, SecondCheckWaitsForTheRestOfTwoSeconds) {
  struct Case {
    Clock::duration elapsed;
    std::optional<int> wait_seconds;  // none: accepted
  };
  const Case cases[] = {
      {0ms, 3}, {1ns, 2}, {500ms, 2}, {1000ms, 2}, {1001ms, 1}, {1500ms, 1}, {1999ms, 1}, {2000ms, {}}, {5s, {}},
  };
  for (const auto& c : cases) {
    ManualClock clock;
    ExtractionRateLimiter limiter(clock.fn());
    ASSERT_TRUE(limiter.check());
    clock.now += c.elapsed;
    auto r = limiter.check();
    if (!c.wait_seconds) {
      EXPECT_TRUE(r) << c.elapsed.count();
    } else {
      ASSERT_FALSE(r) << c.elapsed.count();
      EXPECT_EQ(r.error(),
                "Please wait " + std::to_string(*c.wait_seconds) + " seconds before making another extraction request");
    }
  }
}

TEST(ExtractionRateLimit, RefusalsDoNotMoveTheWindow) {
  ManualClock clock;
  ExtractionRateLimiter limiter(clock.fn());
  ASSERT_TRUE(limiter.check());
  for (int i = 0; i < 3; ++i) {
    clock.now += 500ms;
    EXPECT_FALSE(limiter.check());
  }
  clock.now += 500ms;
  EXPECT_TRUE(limiter.check());
  EXPECT_FALSE(limiter.check());
}

TEST(ExtractionRateLimit, ClockReadingEarlierThanTheInstantCountsAsNoTime) {
  ManualClock clock;
  ExtractionRateLimiter limiter(clock.fn());
  ASSERT_TRUE(limiter.check());
  clock.now -= 10s;
  auto r = limiter.check();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Please wait 3 seconds before making another extraction request");
}

}  // namespace
}  // namespace tindrel::extraction
