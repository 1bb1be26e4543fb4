#pragma once
// Forked children that run as an ordinary user, for what root would be let through: as uid and
// gid 65534 when the tests run as root, else as the tests' own user.
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace tindrel::testing {

// Runs `body` in a child as the ordinary user; the child exits with what it returns.
template <class Body>
pid_t fork_as_other_user(Body body) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (::getuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(120);
  ::_exit(body());
}

inline int exit_status_of(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Why a test of memory privacy shows nothing here.
inline constexpr const char* kMemoryClosedAlready =
    "the user's other processes may not read even an ordinary process's memory here (a ptrace policy)";

// What another process of the ordinary user may open of process `pid`: bit 0 its memory, bit 1
// its environment.
inline int what_other_user_may_read(pid_t pid) {
  return exit_status_of(fork_as_other_user([pid] {
    int opened = 0;
    for (const auto& [file, bit] : {std::pair{"mem", 1}, std::pair{"environ", 2}}) {
      const int fd = ::open(("/proc/" + std::to_string(pid) + "/" + file).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) opened |= bit;
      if (fd >= 0) ::close(fd);
    }
    return opened;
  }));
}

}  // namespace tindrel::testing
