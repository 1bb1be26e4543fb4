#pragma once
// The way from any thread to the GTK main loop. Work posted from a worker is queued without
// waiting; a query waits for the main loop's answer. Both run at once on the main thread.
// Ownership in this layer: GTK, WebKit and JavaScriptCore objects are used and released on the
// main thread only, and no posted task keeps a script value or context (WebKit's live only as
// long as its callback); work that outlives a callback keeps a reference to what is meant to
// outlive it (a script message's reply) or a C++ owner it asks on the main thread (a window).
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "desktop/window.hpp"

namespace tindrel::desktop::gtk {

class MainThread {
 public:
  // Call on the thread that will run the main loop.
  MainThread() : id_(std::this_thread::get_id()) {}

  bool is_current() const { return std::this_thread::get_id() == id_; }

  // Runs `fn` on the main thread: at once when already there, else queued in order.
  void post(std::function<void()> fn);

  // Runs `fn` on the main thread and waits for its result; fails once the loop has ended.
  template <class T>
  Result<T> query(std::function<Result<T>()> fn) {
    if (is_current()) return fn();
    struct Job {
      std::optional<Result<T>> result;
    };
    auto job = std::make_shared<Job>();
    if (!enqueue([this, job, fn = std::move(fn)] {
          auto r = fn();
          std::lock_guard lock(mutex_);
          job->result = std::move(r);
          done_.notify_all();
        })) {
      return std::unexpected(std::string(kEnded));
    }
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return job->result.has_value() || stopped_; });
    if (!job->result) return std::unexpected(std::string(kEnded));
    return std::move(*job->result);
  }

  // The main loop has ended: queued work is dropped and waiting queries fail.
  void stop();

  static constexpr const char* kEnded = "the application's event loop has ended";

 private:
  bool enqueue(std::function<void()> fn);

  std::thread::id id_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool stopped_ = false;
};

}  // namespace tindrel::desktop::gtk
