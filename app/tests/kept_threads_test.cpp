#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/kept_threads.hpp"

namespace tindrel::capture {
namespace {

// Rounds of more, fewer and again more parts: each part runs once a round, the first on the
// caller, each other on the thread that ran it before; only the threads the most parts needed
// are started. The destructor joins them (a thread left running would be reported by the
// sanitizers, a lost wake-up hangs the case).
TEST(KeptThreads, EachPartOnceARoundOnTheSameThreadAsBefore) {
  const unsigned rounds[] = {5, 1, 3, 8, 2, 8, 0, 4};
  std::map<unsigned, std::thread::id> thread_of;
  {
    KeptThreads threads;
    for (unsigned parts : rounds) {
      SCOPED_TRACE(::testing::Message() << parts << " parts");
      std::mutex m;
      std::vector<int> runs(parts, 0);
      std::vector<std::thread::id> ran_on(parts);
      threads.run(parts, [&](unsigned part) {
        std::lock_guard hold(m);
        ++runs[part];
        ran_on[part] = std::this_thread::get_id();
      });
      for (unsigned k = 0; k < parts; ++k) {
        EXPECT_EQ(runs[k], 1) << "part " << k;
        if (k == 0) {
          EXPECT_EQ(ran_on[k], std::this_thread::get_id());
          continue;
        }
        EXPECT_NE(ran_on[k], std::this_thread::get_id()) << "part " << k;
        auto [at, fresh] = thread_of.emplace(k, ran_on[k]);
        if (!fresh) {
          EXPECT_EQ(at->second, ran_on[k]) << "part " << k << " moved to another thread";
        }
      }
    }
    EXPECT_EQ(threads.threads(), 7u);
  }
}

// What a part writes is there for the caller once run returns, round after round.
TEST(KeptThreads, TheCallerSeesWhatThePartsWrote) {
  KeptThreads threads;
  std::vector<std::uint64_t> sums(6);
  for (std::uint64_t round = 1; round <= 200; ++round) {
    threads.run(6, [&](unsigned part) { sums[part] += round * (part + 1); });
    for (unsigned k = 0; k < 6; ++k) ASSERT_EQ(sums[k], round * (round + 1) / 2 * (k + 1)) << "round " << round;
  }
}

}  // namespace
}  // namespace tindrel::capture
