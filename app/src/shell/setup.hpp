#pragma once
// The setup step: runs once after the main window is created hidden, before the event loop.
#include <chrono>
#include <memory>

#include "desktop/app.hpp"
#include "hotkeys/conflicts.hpp"

namespace tindrel::shell {

inline constexpr std::chrono::milliseconds kRevealSafetyNet{6000};

desktop::Result<void> setup_app(const std::shared_ptr<desktop::AppHandle>& app, std::shared_ptr<hotkeys::ConflictList> conflicts);

// Waits, warns when the window is still hidden, then shows it in every case.
void reveal_safety_net(std::shared_ptr<desktop::AppHandle> app, std::chrono::milliseconds delay);

}  // namespace tindrel::shell
