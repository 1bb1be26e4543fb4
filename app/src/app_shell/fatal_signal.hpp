#pragma once
// A crash leaves its trace in the log: on a fatal signal the program writes one record naming
// the signal and the stack's return addresses to the log's descriptor, then dies of the same
// signal as it would have (a core dump where they are on).
#include <csignal>
#include <cstddef>
#include <ctime>
#include <string_view>

namespace tindrel::app_shell {

// SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, each once. Call early, before libraries that
// chain to earlier handlers install their own.
void install_fatal_signal_trace(int log_fd);

// The record's first line for `signal` at `now` (UTC), newline included, in `out`; it is cut to
// fit. Uses nothing a signal handler may not.
std::string_view fatal_signal_record(int signal, const timespec& now, char* out, std::size_t size);

}  // namespace tindrel::app_shell
