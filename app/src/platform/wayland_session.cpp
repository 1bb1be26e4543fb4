/*
 * Decides from two environment values whether the session is Wayland, with the test kept apart
 * from the lookup.
 */
#include "platform/wayland_session.hpp"

#include <cstdlib>

namespace tindrel::platform {

bool is_wayland_session(std::string_view wayland_display, std::string_view session_type) {
  return !wayland_display.empty() || session_type == "wayland";
}

bool in_wayland_session() {
  // An unset variable becomes an empty view, as a string_view must not be built from null.
  auto value = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string_view(v ? v : "");
  };
  return is_wayland_session(value("WAYLAND_DISPLAY"), value("XDG_SESSION_TYPE"));
}

}  // namespace tindrel::platform
