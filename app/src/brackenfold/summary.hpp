#pragma once
// The closing block of a run: timing statistics, the failure list and the exit status.
#include <chrono>
#include <string>
#include <vector>

#include "brackenfold/console.hpp"

namespace tindrel::brackenfold {

struct TimingRecord {
  std::string label;
  std::chrono::nanoseconds ttft{};
  std::chrono::nanoseconds total{};
};

double seconds_of(std::chrono::nanoseconds d);

// Prints the summary; returns the exit status (1 when any failure was recorded).
int print_summary(Console& console, const std::vector<TimingRecord>& timings, const std::vector<std::string>& failures,
                  std::chrono::nanoseconds wall_clock);

}  // namespace tindrel::brackenfold
