#include "core/fifo_semaphore.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tindrel::core {
namespace {

TEST(FifoSemaphore, GrantsInArrivalOrderAndReturnsOnDrop) {
  auto sem = FifoSemaphore::create(2);
  std::vector<int> order;
  std::vector<FifoSemaphore::Permit> held;
  for (int i = 0; i < 5; ++i) {
    sem->acquire_async([&, i](FifoSemaphore::Permit p) {
      order.push_back(i);
      held.push_back(std::move(p));
    });
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1}));
  EXPECT_EQ(sem->waiting(), 3u);

  // A release passes the permit to the oldest waiter, even when a newcomer asks at once.
  FifoSemaphore::Permit first = std::move(held[0]);
  first.release();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  bool newcomer = false;
  sem->acquire_async([&](FifoSemaphore::Permit) { newcomer = true; });
  EXPECT_FALSE(newcomer);

  // Dropping permits 1 and 2 lets waiters 3 and 4 go next, still in order.
  std::vector<FifoSemaphore::Permit> dropped = std::move(held);
  held.clear();
  dropped.clear();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  dropped = std::move(held);
  held.clear();
  dropped.clear();
  EXPECT_TRUE(newcomer);  // its permit was dropped inside the callback
  EXPECT_EQ(sem->available(), 2u);
  EXPECT_EQ(sem->waiting(), 0u);
}

TEST(FifoSemaphore, BlockingAcquireWaitsForRelease) {
  auto sem = FifoSemaphore::create(1);
  auto p = sem->acquire();
  std::atomic<bool> got{false};
  std::thread t([&] {
    auto q = sem->acquire();
    got = true;
  });
  while (sem->waiting() == 0) std::this_thread::yield();
  EXPECT_FALSE(got);
  p.release();
  t.join();
  EXPECT_TRUE(got);
  EXPECT_EQ(sem->available(), 1u);
}

}  // namespace
}  // namespace tindrel::core
