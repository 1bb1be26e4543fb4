/*
 * Sends each message straight to the standard error descriptor, holding a mutex until the whole
 * line is out.
 */
#include "brackenfold/console.hpp"

#include <cerrno>
#include <mutex>
#include <string>

#include <unistd.h>

namespace tindrel::brackenfold {
namespace {

class StderrConsole final : public Console {
 public:
  void line(std::string_view text) override {
    std::string bytes(text);
    bytes.push_back('\n');
    std::lock_guard lock(mutex_);
    std::size_t done = 0;
    // One call may accept only part of the bytes, so `done` marks where the next resumes; an
    // interrupted call is simply repeated.
    while (done < bytes.size()) {
      const ssize_t n = ::write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // nowhere left to report to
      done += static_cast<std::size_t>(n);
    }
  }

 private:
  std::mutex mutex_;
};

}  // namespace

std::shared_ptr<Console> stderr_console() { return std::make_shared<StderrConsole>(); }

}  // namespace tindrel::brackenfold
