/*
 * Hands out permits as move-only objects, with free_ and waiters_ guarded by mutex_. A permit
 * dropped while callbacks are queued goes to the front one without touching free_, so free_ is
 * above zero only when the queue is empty. Callbacks run after mutex_ is released, because
 * dropping the permit inside one locks it again through give_back.
 */
#include "core/fifo_semaphore.hpp"

#include <condition_variable>
#include <optional>

namespace tindrel::core {

FifoSemaphore::Permit& FifoSemaphore::Permit::operator=(Permit&& other) noexcept {
  if (this != &other) {
    release();
    owner_ = std::move(other.owner_);
  }
  return *this;
}

void FifoSemaphore::Permit::release() {
  // Emptying owner_ first makes a second release do nothing, and the local pointer keeps the
  // semaphore alive through give_back.
  if (auto owner = std::move(owner_)) owner->give_back();
}

std::shared_ptr<FifoSemaphore> FifoSemaphore::create(std::uint64_t permits) {
  return std::shared_ptr<FifoSemaphore>(new FifoSemaphore(permits));
}

void FifoSemaphore::acquire_async(Granted granted) {
  {
    std::lock_guard lock(mutex_);
    if (free_ == 0 || !waiters_.empty()) {
      waiters_.push_back(std::move(granted));
      return;
    }
    --free_;
  }
  granted(Permit(shared_from_this()));
}

FifoSemaphore::Permit FifoSemaphore::acquire() {
  std::mutex m;
  std::condition_variable cv;
  std::optional<Permit> got;
  acquire_async([&](Permit p) {
    std::lock_guard lock(m);
    got.emplace(std::move(p));
    // Notifying under m keeps cv alive: the waiter cannot return and destroy it until m is
    // unlocked.
    cv.notify_one();
  });
  // Locked only after acquire_async, which may run the callback on this thread, and that locks m
  // too.
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return got.has_value(); });
  return std::move(*got);
}

void FifoSemaphore::give_back() {
  Granted next;
  {
    std::lock_guard lock(mutex_);
    if (waiters_.empty()) {
      ++free_;
      return;
    }
    // The permit passes straight to the oldest waiter, so a newcomer cannot overtake it.
    next = std::move(waiters_.front());
    waiters_.pop_front();
  }
  next(Permit(shared_from_this()));
}

std::uint64_t FifoSemaphore::available() const {
  std::lock_guard lock(mutex_);
  return free_;
}

std::size_t FifoSemaphore::waiting() const {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

}  // namespace tindrel::core
