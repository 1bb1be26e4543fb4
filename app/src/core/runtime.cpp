#include "core/runtime.hpp"

#include <algorithm>
#include <memory>
#include <thread>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>

namespace tindrel::core {
namespace {

struct Runtime {
  asio::thread_pool pool{std::max(8u, 2 * std::thread::hardware_concurrency())};
};

Runtime& runtime() {
  static Runtime r;
  return r;
}

}  // namespace

void spawn(std::function<void()> task) { asio::post(runtime().pool, std::move(task)); }

void spawn_after(std::chrono::milliseconds delay, std::function<void()> task) {
  auto timer = std::make_shared<asio::steady_timer>(runtime().pool, delay);
  timer->async_wait([timer, task = std::move(task)](const asio::error_code& ec) {
    if (!ec) task();
  });
}

void shutdown_runtime() { runtime().pool.join(); }

}  // namespace tindrel::core
