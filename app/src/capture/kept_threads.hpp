#pragma once
// Threads kept for the parts of one job after another (the strips of a picture), started as a
// job first needs them. Threads started for each picture cost more than their share of its work:
// the kernel makes and clears their stacks, and each first touch of a page faults.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tindrel::capture {

class KeptThreads {
 public:
  KeptThreads() = default;
  KeptThreads(const KeptThreads&) = delete;
  KeptThreads& operator=(const KeptThreads&) = delete;
  // Stops the threads, which wait for a job, and joins them.
  ~KeptThreads();

  // part(0) .. part(parts - 1), the first on the calling thread and part k always on the same
  // kept thread; returns once all have run. One caller at a time; `part` must not throw.
  void run(unsigned parts, const std::function<void(unsigned)>& part);

  std::size_t threads() const;

 private:
  void serve(unsigned part);

  mutable std::mutex lock_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  const std::function<void(unsigned)>* job_ = nullptr;
  unsigned parts_ = 0, pending_ = 0;
  std::uint64_t round_ = 0;
  bool stopping_ = false;
};

}  // namespace tindrel::capture
