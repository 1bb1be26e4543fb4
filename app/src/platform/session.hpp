#pragma once
// The kind of desktop session the program runs in, read from its environment, and the window
// backend GDK is to open in it. A Wayland session runs the overlay through XWayland unless the
// user asked for the native backend: the X11 services (hotkeys, capture exclusion, stacking)
// only reach windows on an X server.
#include <optional>
#include <string>

namespace tindrel::platform {

struct SessionFacts {
  std::optional<std::string> session_type;     // $XDG_SESSION_TYPE
  std::optional<std::string> wayland_display;  // $WAYLAND_DISPLAY
  std::optional<std::string> x_display;        // $DISPLAY
  std::optional<std::string> gdk_backend;      // $GDK_BACKEND, the user's own choice
  std::optional<std::string> current_desktop;  // $XDG_CURRENT_DESKTOP
  std::optional<std::string> session_desktop;  // $XDG_SESSION_DESKTOP
};

SessionFacts session_facts_from_environment();

bool is_wayland_session(const SessionFacts& facts);

// The name of the desktop for messages ("GNOME", "sway"), or none.
std::optional<std::string> desktop_name(const SessionFacts& facts);

// The backends GDK may open (gdk_set_allowed_backends), or none to leave GDK to itself: in an
// X11 session, and whenever the user set GDK_BACKEND.
std::optional<std::string> gdk_backends_to_allow(const SessionFacts& facts, bool use_native_wayland);

// The display connection the window layer opened.
enum class WindowBackend { Unknown, X11, Wayland };

// Noted once by the window layer after it opened its display.
void note_window_backend(WindowBackend backend);
WindowBackend window_backend();

// The backend as the settings panel names it: "x11", "xwayland" or "wayland".
std::string backend_name(const SessionFacts& facts, WindowBackend backend);

}  // namespace tindrel::platform
