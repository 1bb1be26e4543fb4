/*
 * Copies the session's variables into a SessionFacts value, from which the other functions work
 * out whether this is Wayland, what the desktop is called and which backend GDK may open. The one
 * shared state is an atomic with the backend that was opened, Unknown until it is noted.
 */
#include "platform/session.hpp"

#include <atomic>
#include <cstdlib>

namespace tindrel::platform {
namespace {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

// Unset and set-but-empty count the same here, though env() keeps them apart.
bool present(const std::optional<std::string>& v) { return v && !v->empty(); }

std::atomic<WindowBackend> g_window_backend{WindowBackend::Unknown};

}  // namespace

SessionFacts session_facts_from_environment() {
  return SessionFacts{env("XDG_SESSION_TYPE"), env("WAYLAND_DISPLAY"),     env("DISPLAY"),
                      env("GDK_BACKEND"),      env("XDG_CURRENT_DESKTOP"), env("XDG_SESSION_DESKTOP")};
}

bool is_wayland_session(const SessionFacts& facts) {
  return present(facts.wayland_display) || (facts.session_type && *facts.session_type == "wayland");
}

std::optional<std::string> desktop_name(const SessionFacts& facts) {
  if (present(facts.current_desktop)) return facts.current_desktop;
  if (present(facts.session_desktop)) return facts.session_desktop;
  return std::nullopt;
}

// With WAYLAND_DISPLAY=wayland-0 and DISPLAY=:0 this gives "x11", or "wayland" when the native
// backend is wanted.
std::optional<std::string> gdk_backends_to_allow(const SessionFacts& facts, bool use_native_wayland) {
  if (present(facts.gdk_backend) || !is_wayland_session(facts)) return std::nullopt;
  // Without an X server in the session (a compositor without XWayland) the native backend is
  // the only one that can open.
  if (use_native_wayland || !present(facts.x_display)) return std::string("wayland");
  return std::string("x11");
}

void note_window_backend(WindowBackend backend) { g_window_backend.store(backend); }
WindowBackend window_backend() { return g_window_backend.load(); }

std::string backend_name(const SessionFacts& facts, WindowBackend backend) {
  if (backend == WindowBackend::Wayland) return "wayland";
  // Unknown lands here too: in a Wayland session it reads "xwayland".
  return is_wayland_session(facts) ? "xwayland" : "x11";
}

}  // namespace tindrel::platform
