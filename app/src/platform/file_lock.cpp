#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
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
  if (lock_) std::exchange(lock_, nullptr)->leave();
}

FileLockHold FileLock::hold(const std::filesystem::path& folder) {
  mutex_.lock();
  if (depth_++ == 0) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  return FileLockHold(this);
}

void FileLock::leave() {
  if (--depth_ == 0 && fd_ >= 0) {
    ::close(fd_);  // drops the advisory lock
    fd_ = -1;
  }
  mutex_.unlock();
}

FileLock& config_folder_lock() {
  static FileLock lock;
  return lock;
}

}  // namespace tindrel::platform
