#pragma once
// The process's memory holds provider keys: it is kept out of core dumps and out of reach of
// the user's other processes (ptrace, /proc/<pid>/mem and /proc/<pid>/environ), by making the
// process not dumpable. A program started later with exec is dumpable again.
#include <expected>
#include <string>

namespace tindrel::platform {

// The error is the system's text.
std::expected<void, std::string> keep_memory_private();

}  // namespace tindrel::platform
