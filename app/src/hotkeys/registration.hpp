#pragma once
// Turning the 23 bindings of the settings into system-wide shortcuts through the application's
// global-shortcut facility (managed state `platform::GlobalShortcuts`).
#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "desktop/app.hpp"
#include "hotkeys/conflicts.hpp"

namespace tindrel::hotkeys {

inline constexpr std::chrono::milliseconds kStartupDelay{500};

// One run: reads the settings, drops every shortcut, registers each action's binding. The 23
// result lines, or the settings reader's message (then nothing changed). Runs never overlap.
std::expected<std::vector<std::string>, std::string> register_hotkeys(desktop::AppHandle& app, ConflictList& conflicts);

// The start-up run and its events: "hotkey-registration-results", "hotkeys-need-focus" when
// the shortcuts reach the program only while it has the focus, then "hotkey-conflicts" when
// any binding was refused.
void run_startup_registration(desktop::AppHandle& app, ConflictList& conflicts);

// Starts the start-up run on the async runtime, `kStartupDelay` from now, without waiting.
void register_hotkeys_at_startup(std::shared_ptr<desktop::AppHandle> app, std::shared_ptr<ConflictList> conflicts);

}  // namespace tindrel::hotkeys
