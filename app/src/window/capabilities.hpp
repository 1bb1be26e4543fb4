#pragma once
// What the window layer can do here, for the page: the session (X11 or Wayland), the backend
// the window runs on (X11, XWayland or native Wayland), and whether the window manager keeps
// the overlay above other windows. No native capture exclusion on Linux.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/outcome.hpp"
#include "platform/session.hpp"

namespace tindrel::window {

struct CapabilityFacts {
  platform::SessionFacts session;
  platform::WindowBackend backend = platform::WindowBackend::Unknown;
  // The X window manager's word on _NET_WM_STATE_ABOVE; none: no EWMH manager to ask.
  std::optional<bool> manager_keeps_above;
};

nlohmann::ordered_json platform_capabilities(const CapabilityFacts& facts);
core::Outcome get_platform_capabilities();

}  // namespace tindrel::window
