#pragma once
// The process-wide async runtime: a worker pool for asynchronous commands, start-up tasks and
// HTTP. Created on first use. Workers may block on network I/O, so the pool is not sized to
// the core count.
#include <chrono>
#include <functional>

namespace tindrel::core {

void spawn(std::function<void()> task);
void spawn_after(std::chrono::milliseconds delay, std::function<void()> task);

// Waits for running tasks to finish and stops the pool (end of process, tests).
void shutdown_runtime();

}  // namespace tindrel::core
