#pragma once
// The main window's start-up state from the settings, before it is first shown: capture
// exclusion and geometry. Failures are only logged.
#include "desktop/window.hpp"

namespace tindrel::window {
void apply_startup_window_settings(desktop::Window& main_window, bool screenshot_mode);
}  // namespace tindrel::window
