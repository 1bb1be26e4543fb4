#pragma once
// What the window layer can do here, for the page: on Linux it runs on X11 (also under a
// Wayland session, through XWayland), and has no native capture exclusion.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/outcome.hpp"

namespace tindrel::window {

struct SessionFacts {
  std::optional<std::string> current_desktop;  // $XDG_CURRENT_DESKTOP
  std::optional<std::string> wayland_display;  // $WAYLAND_DISPLAY
};

nlohmann::ordered_json platform_capabilities(const SessionFacts& facts);
core::Outcome get_platform_capabilities();

}  // namespace tindrel::window
