#pragma once
// A lock that readers and writers of one folder's files share across threads and processes: an
// in-process recursive mutex plus an advisory lock (flock) on the folder itself, taken by the
// outermost hold only (a second flock of the folder from this process would wait on itself).
// Locking the folder adds no file to it. Without the folder the in-process lock still holds.
// The folder lock is waited for a bounded time only: a process that keeps it (a frozen copy)
// must not hold up the event loop, so past the patience the hold goes on without it and says so.
#include <chrono>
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
  // Another process kept the folder locked past the patience: this hold has only the
  // in-process lock.
  bool contended() const;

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

  static constexpr std::chrono::milliseconds kPatience{1000};

  // Waits for the lock; the outermost hold locks `folder`, waiting at most the patience for
  // another process to let it go. Inner holds share the outermost one's state.
  [[nodiscard]] FileLockHold hold(const std::filesystem::path& folder);
  // For a process that may wait longer (one that is not serving a page).
  void set_patience(std::chrono::milliseconds patience);

 private:
  friend class FileLockHold;
  void leave();

  std::recursive_mutex mutex_;
  int depth_ = 0;
  int fd_ = -1;
  bool contended_ = false;
  std::chrono::milliseconds patience_ = kPatience;
};

// The one lock of the configuration folder (settings and credentials files), so that a thread
// holding it for one file may take it again for the other.
FileLock& config_folder_lock();

}  // namespace tindrel::platform
