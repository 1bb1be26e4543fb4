#pragma once
// Whether the program runs in a Wayland session, from the session's environment.
#include <string_view>

namespace tindrel::platform {

// A Wayland display named, or the session's type "wayland" (unset values: empty).
bool is_wayland_session(std::string_view wayland_display, std::string_view session_type);
// The same, read from WAYLAND_DISPLAY and XDG_SESSION_TYPE.
bool in_wayland_session();

}  // namespace tindrel::platform
