#pragma once
// A counting semaphore that hands free permits to waiters strictly in the order they asked
// (std::counting_semaphore makes no such promise). A permit goes back when its holder drops it.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tindrel::core {

class FifoSemaphore : public std::enable_shared_from_this<FifoSemaphore> {
 public:
  class Permit {
   public:
    Permit() = default;
    Permit(Permit&& other) noexcept = default;
    Permit& operator=(Permit&& other) noexcept;
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;
    ~Permit() { release(); }

    void release();
    explicit operator bool() const { return owner_ != nullptr; }

   private:
    friend class FifoSemaphore;
    explicit Permit(std::shared_ptr<FifoSemaphore> owner) : owner_(std::move(owner)) {}
    std::shared_ptr<FifoSemaphore> owner_;
  };

  using Granted = std::function<void(Permit)>;

  static std::shared_ptr<FifoSemaphore> create(std::uint64_t permits);

  // `granted` runs once with the permit: at once on the calling thread when one is free and
  // nobody waits, else on the thread whose release frees it. Keep it short (post the work).
  void acquire_async(Granted granted);

  // Blocks the calling thread until its turn comes.
  Permit acquire();

  std::uint64_t available() const;
  std::size_t waiting() const;

 private:
  explicit FifoSemaphore(std::uint64_t permits) : free_(permits) {}
  void give_back();

  mutable std::mutex mutex_;
  std::uint64_t free_;
  std::deque<Granted> waiters_;
};

}  // namespace tindrel::core
