/*
 * Prints the closing report of a run and derives its exit status. The timings yield averages,
 * extremes and the fastest and slowest file, and the failures follow as a numbered list. Either
 * part is left out when its input is empty, and only the failures decide the status.
 */
#include "brackenfold/summary.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

namespace tindrel::brackenfold {
namespace {

struct Stats {
  double avg = 0;
  // Starts at the largest double so that the first value replaces it; the maximum can start at 0
  // because durations are not negative.
  double min = std::numeric_limits<double>::max();
  double max = 0;
};

// Needs at least one record, since the average divides by the count; print_summary calls it only
// inside its check for a non-empty list. The pick function chooses which duration to measure.
template <class Pick>
Stats stats_of(const std::vector<TimingRecord>& timings, Pick pick) {
  Stats s;
  double sum = 0;
  for (const auto& t : timings) {
    const double v = seconds_of(pick(t));
    sum += v;
    s.min = std::min(s.min, v);
    s.max = std::max(s.max, v);
  }
  s.avg = sum / static_cast<double>(timings.size());
  return s;
}

}  // namespace

// Converts whole seconds and the remainder separately: 2,500,000,000 ns becomes 2 + 500,000,000 /
// 1e9 = 2.5.
double seconds_of(std::chrono::nanoseconds d) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
  const auto nanos = d - whole;
  return static_cast<double>(whole.count()) + static_cast<double>(nanos.count()) / 1e9;
}

int print_summary(Console& console, const std::vector<TimingRecord>& timings, const std::vector<std::string>& failures,
                  std::chrono::nanoseconds wall_clock) {
  if (!timings.empty()) {
    const std::string rule(60, '=');
    const Stats ttft = stats_of(timings, [](const TimingRecord& t) { return t.ttft; });
    const Stats total = stats_of(timings, [](const TimingRecord& t) { return t.total; });
    const TimingRecord* fastest = &timings.front();
    const TimingRecord* slowest = &timings.front();
    // Ties go to the first record for the fastest and to the last for the slowest. Totals of 3 s,
    // 5 s and 5 s name the first and the third; a single record is both.
    for (const auto& t : timings) {
      if (t.total < fastest->total) fastest = &t;
      if (t.total >= slowest->total) slowest = &t;
    }
    console.line("");
    console.line(rule);
    console.line("  GENERATION SUMMARY");
    console.line(rule);
    console.line(fmt::format("  Files generated:  {}", timings.size()));
    console.line(fmt::format("  Failures:         {}", failures.size()));
    console.line(fmt::format("  Wall clock time:  {:.1f}s", seconds_of(wall_clock)));
    console.line("");
    console.line("  TTFT (time to first token):");
    console.line(fmt::format("    avg {:.2f}s  |  min {:.2f}s  |  max {:.2f}s", ttft.avg, ttft.min, ttft.max));
    console.line("  Total generation time:");
    console.line(fmt::format("    avg {:.1f}s  |  min {:.1f}s  |  max {:.1f}s", total.avg, total.min, total.max));
    console.line("");
    console.line(fmt::format("  Fastest: {} ({:.1f}s)", fastest->label, seconds_of(fastest->total)));
    console.line(fmt::format("  Slowest: {} ({:.1f}s)", slowest->label, seconds_of(slowest->total)));
    console.line(rule);
  }
  // Reached even without timings, so a run in which no task was timed still lists its failures and
  // returns 1.
  if (failures.empty()) return 0;
  console.line("");
  console.line(fmt::format("{} failure(s):", failures.size()));
  for (std::size_t i = 0; i < failures.size(); ++i) console.line(fmt::format("  {}. {}", i + 1, failures[i]));
  return 1;
}

}  // namespace tindrel::brackenfold
