#pragma once
// Keeping the overlay out of other programs' screen capture, and screenshot mode, under which
// it is never kept out.
#include <expected>
#include <string>
#include <string_view>

#include "core/outcome.hpp"
#include "desktop/window.hpp"
#include "platform/desktop_capture.hpp"

namespace tindrel::window {

// The failure of exclusion where the display server has no such control.
inline constexpr std::string_view kExclusionNotSupported = "capture exclusion is not supported on X11";

std::expected<void, std::string> apply_capture_exclusion(desktop::Window& window, bool enabled);
core::Outcome set_windows_anti_capture(desktop::Window& window, bool enabled);

// Where the program's own pictures of the screen come from the desktop (a Wayland session),
// the window is taken off the screen for them, unless screenshot mode or the user's setting
// lets it show. The window must outlive the value.
platform::HideOwnWindows hide_for_own_capture(desktop::Window& window);

}  // namespace tindrel::window
