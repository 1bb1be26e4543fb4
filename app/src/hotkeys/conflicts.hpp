#pragma once
// The managed list of hotkey bindings the system refused.
#include <mutex>
#include <string>
#include <vector>

namespace tindrel::hotkeys {

struct HotkeyConflict {
  std::string hotkey;
  std::string action;
  std::string timestamp;  // Unix seconds as decimal text
};

struct ConflictList {
  std::mutex mutex;
  bool poisoned = false;  // set when a holder failed inside; readers then report the lock as broken
  std::vector<HotkeyConflict> entries;
};

}  // namespace tindrel::hotkeys
