#include "window/capabilities.hpp"

#include <cstdlib>

namespace tindrel::window {
namespace {
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}
}  // namespace

nlohmann::ordered_json platform_capabilities(const SessionFacts& facts) {
  nlohmann::ordered_json c;
  c["supportsAlwaysOnTop"] = true;
  c["displayServer"] = "x11";
  c["desktop"] = facts.current_desktop && !facts.current_desktop->empty() ? *facts.current_desktop : "Linux";
  c["alwaysOnTopWorkaround"] = nullptr;
  c["waylandAvailable"] = facts.wayland_display && !facts.wayland_display->empty();
  c["currentBackend"] = "x11";
  return c;
}

core::Outcome get_platform_capabilities() {
  return core::reply_json(platform_capabilities(SessionFacts{env("XDG_CURRENT_DESKTOP"), env("WAYLAND_DISPLAY")}));
}

}  // namespace tindrel::window
