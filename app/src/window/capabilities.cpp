#include "window/capabilities.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/x11/window_manager.hpp"

namespace tindrel::window {
namespace {

using platform::WindowBackend;

bool names(const std::string& desktop, std::string_view word) {
  std::string lower(desktop);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find(word) != std::string::npos;
}

// What the user can do instead where the overlay cannot keep itself above the others.
std::optional<std::string> on_top_workaround(const CapabilityFacts& facts, const std::string& desktop) {
  struct Hint {
    std::string_view desktop;
    const char* text;
  };
  static constexpr std::array<Hint, 3> hints = {{
      {"gnome", "Press Alt+Space and choose \"Always on Top\""},
      {"kde", "Press Alt+F3 and choose More Actions → Keep Above Others"},
      {"sway", "Make the window floating: floating windows stay above tiled ones"},
  }};
  for (const auto& h : hints) {
    if (names(desktop, h.desktop)) return h.text;
  }
  if (facts.backend == WindowBackend::Wayland && facts.session.x_display && !facts.session.x_display->empty()) {
    return "Turn off \"Use native Wayland window backend\" in Settings → Advanced";
  }
  return std::nullopt;
}

}  // namespace

nlohmann::ordered_json platform_capabilities(const CapabilityFacts& facts) {
  const bool wayland = platform::is_wayland_session(facts.session);
  const std::string desktop = platform::desktop_name(facts.session).value_or("Linux");
  // GTK 3 has no way to ask a Wayland compositor to keep a window above; under X11 the manager
  // says whether it does (sway's and weston's XWayland managers do not). Without a manager to
  // ask, the request is made all the same.
  const bool on_top = facts.backend != WindowBackend::Wayland && facts.manager_keeps_above.value_or(true);
  nlohmann::ordered_json c;
  c["supportsAlwaysOnTop"] = on_top;
  c["displayServer"] = wayland ? "wayland" : "x11";
  c["desktop"] = desktop;
  auto hint = on_top ? std::nullopt : on_top_workaround(facts, desktop);
  c["alwaysOnTopWorkaround"] = hint ? nlohmann::ordered_json(*hint) : nlohmann::ordered_json(nullptr);
  c["waylandAvailable"] = wayland;
  c["currentBackend"] = platform::backend_name(facts.session, facts.backend);
  return c;
}

core::Outcome get_platform_capabilities() {
  CapabilityFacts facts{platform::session_facts_from_environment(), platform::window_backend(), std::nullopt};
  if (facts.backend != WindowBackend::Wayland) {
    if (auto conn = platform::x11::Connection::open())
      facts.manager_keeps_above = platform::x11::window_manager_keeps_above(*conn);
  }
  return core::reply_json(platform_capabilities(facts));
}

}  // namespace tindrel::window
