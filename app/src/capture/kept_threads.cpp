/*
 * Splits a job between the caller and kept threads: run publishes it under lock_ with a new round
 * number, does part 0 itself and waits until pending_ reaches zero.
 */
#include "capture/kept_threads.hpp"

namespace tindrel::capture {

KeptThreads::~KeptThreads() {
  {
    std::lock_guard hold(lock_);
    // Set under the lock, so a thread cannot miss the wake-up between testing stopping_ and going
    // to sleep.
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void KeptThreads::run(unsigned parts, const std::function<void(unsigned)>& part) {
  if (parts <= 1) {
    if (parts == 1) part(0);
    return;
  }
  {
    std::lock_guard hold(lock_);
    while (threads_.size() + 1 < parts) {
      const auto k = static_cast<unsigned>(threads_.size() + 1);
      threads_.emplace_back([this, k] { serve(k); });
    }
    job_ = &part;
    parts_ = parts;
    pending_ = parts - 1;
    ++round_;
  }
  wake_.notify_all();
  part(0);
  std::unique_lock hold(lock_);
  done_.wait(hold, [this] { return pending_ == 0; });
  job_ = nullptr;
}

std::size_t KeptThreads::threads() const {
  std::lock_guard hold(lock_);
  return threads_.size();
}

void KeptThreads::serve(unsigned part) {
  // Each round runs this part at most once: a round is new to it when its number is.
  std::uint64_t seen = 0;
  std::unique_lock hold(lock_);
  for (;;) {
    // After a job of 4 parts, one of 2 sets pending_ to 1, so only thread 1 may take it; threads 2
    // and 3 fail part < parts_ and sleep on.
    wake_.wait(hold, [&] { return stopping_ || (round_ != seen && part < parts_); });
    if (stopping_) return;
    seen = round_;
    const auto* job = job_;
    hold.unlock();
    (*job)(part);
    hold.lock();
    if (--pending_ == 0) done_.notify_one();
  }
}

}  // namespace tindrel::capture
