/*
 * Calls print_summary with hand-made timing records and failure strings, then compares the lines a
 * recording console collected with the expected text. The cases cover a full block, failures
 * without timings and a single record. The returned status is checked too: 0 without failures, 1
 * with them.
 */
#include "brackenfold/summary.hpp"

#include <gtest/gtest.h>

#include "support/recording_console.hpp"

namespace tindrel::brackenfold {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// The average TTFT is 5.734 s / 5 = 1.1468 s, shown as 1.15s; the average total is 58.345 s / 5 =
// 11.669 s, shown as 11.7s. Ties go opposite ways: of the two 3 s records the earlier is fastest,
// of the two 20 s records the later is slowest.
TEST(BrackenfoldSummary, FullBlockWithTiesAndRounding) {
  testing::RecordingConsole out;
  const std::vector<TimingRecord> timings{
      {"coding/a.clean.json", 1234ms, 12345ms},
      {"coding/b.clean.json", 500ms, 3s},
      {"system-design/c.concise.junior.json", 2s, 3s},
      {"coding/d.normal.json", 1s, 20s},
      {"coding/e.normal.json", 1s, 20s},
  };
  // 59.96 s must round up to 60.0s, not be cut to 59.9s.
  const int status = print_summary(out, timings, {}, 59960ms);
  EXPECT_EQ(status, 0);
  const std::string rule(60, '=');
  EXPECT_EQ(out.lines(),
            (Lines{"", rule, "  GENERATION SUMMARY", rule, "  Files generated:  5", "  Failures:         0",
                   "  Wall clock time:  60.0s", "",
                   "  TTFT (time to first token):", "    avg 1.15s  |  min 0.50s  |  max 2.00s",
                   "  Total generation time:", "    avg 11.7s  |  min 3.0s  |  max 20.0s", "",
                   "  Fastest: coding/b.clean.json (3.0s)", "  Slowest: coding/e.normal.json (20.0s)", rule}));
}

// Without timings the whole statistics block is left out, heading included, and with no failures
// either nothing is printed.
TEST(BrackenfoldSummary, NoTimingsOnlyFailures) {
  testing::RecordingConsole out;
  EXPECT_EQ(print_summary(out, {}, {"coding/a.clean.json: boom", "coding/manifest.json: disk"}, 1s), 1);
  EXPECT_EQ(out.lines(),
            (Lines{"", "2 failure(s):", "  1. coding/a.clean.json: boom", "  2. coding/manifest.json: disk"}));

  testing::RecordingConsole quiet;
  EXPECT_EQ(print_summary(quiet, {}, {}, 1s), 0);
  EXPECT_TRUE(quiet.lines().empty());
}

// A TTFT of zero counts as a measured value.
TEST(BrackenfoldSummary, OneRecordIsFastestAndSlowest) {
  testing::RecordingConsole out;
  EXPECT_EQ(print_summary(out, {{"coding/x.clean.json", 0ns, 1500ms}}, {"coding/x.clean.json: Failed to write"}, 2s),
            1);
  const Lines lines = out.lines();
  EXPECT_EQ(lines[5], "  Failures:         1");
  EXPECT_EQ(lines[9], "    avg 0.00s  |  min 0.00s  |  max 0.00s");
  EXPECT_EQ(lines[11], "    avg 1.5s  |  min 1.5s  |  max 1.5s");
  EXPECT_EQ(lines[13], "  Fastest: coding/x.clean.json (1.5s)");
  EXPECT_EQ(lines[14], "  Slowest: coding/x.clean.json (1.5s)");
}

}  // namespace
}  // namespace tindrel::brackenfold
