#pragma once
// The managed list of hotkey bindings the system refused, and the lock every registration run
// holds so that two runs never interleave.
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tindrel::hotkeys {

inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

struct HotkeyConflict {
  std::string hotkey;
  std::string action;
  std::string timestamp;  // Unix seconds as decimal text
};

struct ConflictList {
  std::mutex mutex;
  bool poisoned = false;  // set when a holder failed inside; readers then report the lock as broken
  std::vector<HotkeyConflict> entries;
  std::mutex runs;  // held through a whole registration run
};

// The list's lock; marks the list broken when the holder leaves by an exception.
class ConflictsGuard {
 public:
  explicit ConflictsGuard(ConflictList& list)
      : list_(list), lock_(list.mutex), exceptions_(std::uncaught_exceptions()) {}
  ConflictsGuard(ConflictsGuard&&) = default;
  ConflictsGuard& operator=(ConflictsGuard&&) = delete;
  ~ConflictsGuard() {
    if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) list_.poisoned = true;
  }
  std::vector<HotkeyConflict>& entries() { return list_.entries; }

 private:
  ConflictList& list_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_;
};

// Takes the lock; nothing when an earlier holder broke it (the lock is released again then).
inline std::optional<ConflictsGuard> lock_conflicts(ConflictList& list) {
  ConflictsGuard guard(list);
  if (list.poisoned) return std::nullopt;
  return std::optional<ConflictsGuard>(std::move(guard));
}

// {"hotkey":…,"action":…,"timestamp":"…"} in this order.
nlohmann::ordered_json conflict_json(const HotkeyConflict& conflict);
nlohmann::ordered_json conflicts_json(const std::vector<HotkeyConflict>& conflicts);

}  // namespace tindrel::hotkeys
