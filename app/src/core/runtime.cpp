#include "core/runtime.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>

namespace tindrel::core {
namespace {

using namespace std::chrono_literals;

// How long an idle network thread waits for more work before it ends.
constexpr auto kIdleLifetime = 30s;

class NetworkPool {
 public:
  void post(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    tasks_.push_back(std::move(task));
    // Each idle thread takes one queued task; a task beyond them gets a thread of its own, so
    // it never waits behind another call.
    if (tasks_.size() <= idle_) {
      work_.notify_one();
      return;
    }
    ++alive_;
    lock.unlock();
    try {
      std::thread([this] { serve(); }).detach();
    } catch (const std::system_error&) {
      // No thread to be had: the task waits for a busy one to free up, or, with none alive,
      // runs here rather than never.
      lock.lock();
      --alive_;
      if (alive_ == 0 && !tasks_.empty()) {
        auto orphan = std::move(tasks_.back());
        tasks_.pop_back();
        ++running_;
        lock.unlock();
        orphan();
        orphan = nullptr;
        lock.lock();
        --running_;
        settled_.notify_all();
      }
    }
  }

  std::size_t alive() {
    std::lock_guard lock(mutex_);
    return alive_;
  }

  void wait_until_settled() {
    std::unique_lock lock(mutex_);
    settled_.wait(lock, [&] { return tasks_.empty() && running_ == 0; });
  }

  void stop() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    work_.notify_all();
    ended_.wait(lock, [&] { return alive_ == 0; });
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    while (true) {
      ++idle_;
      bool woke = work_.wait_for(lock, kIdleLifetime, [&] { return !tasks_.empty() || stopping_; });
      --idle_;
      if (tasks_.empty()) {
        if (stopping_ || !woke) break;
        continue;
      }
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      ++running_;
      lock.unlock();
      task();
      task = nullptr;  // whatever the task holds goes before the thread counts as free
      lock.lock();
      --running_;
      settled_.notify_all();
    }
    --alive_;
    ended_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable ended_;
  std::condition_variable settled_;
  std::deque<std::function<void()>> tasks_;
  std::size_t alive_ = 0;
  std::size_t idle_ = 0;
  std::size_t running_ = 0;
  bool stopping_ = false;
};

// Tasks run one after another in the order given, on a thread of the network pool while any
// are queued.
class OrderedLane {
 public:
  explicit OrderedLane(NetworkPool& network) : network_(network) {}

  void post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (draining_) return;
    draining_ = true;
    network_.post([this] { drain(); });
  }

 private:
  void drain() {
    while (true) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) {
          draining_ = false;
          return;
        }
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  NetworkPool& network_;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool draining_ = false;
};

struct Runtime {
  asio::thread_pool pool{std::max(8u, 2 * std::thread::hardware_concurrency())};
  // Never destroyed: its idle threads may still wait on it while the process ends.
  NetworkPool& network = *new NetworkPool();
  OrderedLane& ordered = *new OrderedLane(network);
};

Runtime& runtime() {
  static Runtime r;
  return r;
}

}  // namespace

std::expected<void, std::string> start_runtime() {
  try {
    (void)runtime();
    return {};
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

void spawn(std::function<void()> task) { asio::post(runtime().pool, std::move(task)); }

void spawn_after(std::chrono::milliseconds delay, std::function<void()> task) {
  auto timer = std::make_shared<asio::steady_timer>(runtime().pool, delay);
  timer->async_wait([timer, task = std::move(task)](const asio::error_code& ec) {
    if (!ec) task();
  });
}

void spawn_network(std::function<void()> task) { runtime().network.post(std::move(task)); }

void spawn_ordered(std::function<void()> task) { runtime().ordered.post(std::move(task)); }

std::size_t network_threads() { return runtime().network.alive(); }

void wait_for_network_tasks() { runtime().network.wait_until_settled(); }

void shutdown_runtime() {
  runtime().pool.join();
  runtime().network.stop();
}

}  // namespace tindrel::core
