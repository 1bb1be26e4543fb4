#pragma once
// The process-wide async runtime. Command workers (a fixed pool) run asynchronous commands and
// start-up tasks and never wait on the network; work that does (provider calls, key checks,
// the update check) runs on a pool of its own that grows with the calls in flight, so no
// number of stalled calls can hold up another command.
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace tindrel::core {

// Builds the runtime's worker threads now, so that a process that cannot have them says so at
// its start; the error is the system's cause. Otherwise the first task builds them.
std::expected<void, std::string> start_runtime();

void spawn(std::function<void()> task);
void spawn_after(std::chrono::milliseconds delay, std::function<void()> task);

// Runs `task` on a thread that may wait on the network for as long as the call takes: an idle
// one when there is one, else a new one. Idle threads end after a while.
void spawn_network(std::function<void()> task);
// Runs `task` off the calling thread after every task given here before it has ended: one at a
// time, in order, on the network pool (a task may wait on a service that does not answer).
void spawn_ordered(std::function<void()> task);
// Threads of the network pool alive now (busy or idle).
std::size_t network_threads();
// Returns once the network pool has no task queued or running: every task given to it before
// has ended. Lets a caller tell that a task did nothing, rather than has not done it yet.
void wait_for_network_tasks();

// Waits for running tasks to finish and stops both pools (end of process, tests).
void shutdown_runtime();

}  // namespace tindrel::core
