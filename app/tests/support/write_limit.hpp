#pragma once
// Runs `body` in a child process whose file writes stop after `bytes` bytes, as when the disk
// fills or the process dies mid-write. True when the child's `body` returned true.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tindrel::testing {

template <class Body>
bool run_with_write_limit(rlim_t bytes, Body body) {
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tindrel::testing
