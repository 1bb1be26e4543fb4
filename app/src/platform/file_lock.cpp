/*
 * Implements nested holds of one folder lock. The outermost hold() takes the mutex and then the
 * folder's flock, inner ones only count up in depth_, and the leave() that brings the count back
 * to zero drops the flock.
 */
#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

namespace tindrel::platform {

FileLockHold& FileLockHold::operator=(FileLockHold&& other) noexcept {
  if (this != &other) {
    release();
    lock_ = other.lock_;
    other.lock_ = nullptr;
  }
  return *this;
}

void FileLockHold::release() {
  // lock_ is cleared before leave() runs, so a second release() or the destructor does nothing
  // more.
  if (lock_) std::exchange(lock_, nullptr)->leave();
}

bool FileLockHold::contended() const { return lock_ && lock_->contended_; }

namespace {

// Polls rather than blocks: flock has no time-out of its own.
bool lock_within(int fd, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return true;  // no lock to be had: go on as without the folder
    // Tested after a try, so even zero patience makes one attempt.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

void FileLock::set_patience(std::chrono::milliseconds patience) {
  std::lock_guard lock(mutex_);
  patience_ = patience;
}

FileLockHold FileLock::hold(const std::filesystem::path& folder) {
  mutex_.lock();
  // An inner hold takes depth_ from 1 to 2 and keeps the fd_ and contended_ already set.
  if (depth_++ == 0) {
    contended_ = false;
    fd_ = folder.empty() ? -1 : ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0 && !lock_within(fd_, patience_)) {
      contended_ = true;
      ::close(fd_);
      fd_ = -1;
    }
  }
  return FileLockHold(this);
}

void FileLock::leave() {
  if (--depth_ == 0) {
    if (fd_ >= 0) ::close(fd_);  // drops the advisory lock
    fd_ = -1;
    contended_ = false;
  }
  // Unlocked last, because the mutex guards the fields above. A hold must end on the thread that
  // took it, as a recursive mutex requires.
  mutex_.unlock();
}

FileLock& config_folder_lock() {
  static FileLock lock;
  return lock;
}

}  // namespace tindrel::platform
