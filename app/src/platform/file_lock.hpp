#pragma once
// A lock that readers and writers of one folder's files share across threads and processes: an
// in-process recursive mutex plus an advisory lock (flock) on the folder itself, taken by the
// outermost hold only (a second flock of the folder from this process would wait on itself).
// Locking the folder adds no file to it. Without the folder the in-process lock still holds.
#include <filesystem>
#include <mutex>

namespace tindrel::platform {

class FileLock;

class FileLockHold {
 public:
  FileLockHold() = default;
  FileLockHold(FileLockHold&& other) noexcept : lock_(other.lock_) { other.lock_ = nullptr; }
  FileLockHold& operator=(FileLockHold&& other) noexcept;
  FileLockHold(const FileLockHold&) = delete;
  FileLockHold& operator=(const FileLockHold&) = delete;
  ~FileLockHold() { release(); }
  void release();

 private:
  friend class FileLock;
  explicit FileLockHold(FileLock* lock) : lock_(lock) {}
  FileLock* lock_ = nullptr;
};

class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Waits for the lock; the outermost hold locks `folder`.
  [[nodiscard]] FileLockHold hold(const std::filesystem::path& folder);

 private:
  friend class FileLockHold;
  void leave();

  std::recursive_mutex mutex_;
  int depth_ = 0;
  int fd_ = -1;
};

// The one lock of the configuration folder (settings and credentials files), so that a thread
// holding it for one file may take it again for the other.
FileLock& config_folder_lock();

}  // namespace tindrel::platform
