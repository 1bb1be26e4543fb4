#include "window/commands.hpp"

#include "window/transparency.hpp"

namespace tindrel::window {
core::Outcome save_window_geometry(std::int32_t, std::int32_t, std::uint32_t, std::uint32_t) {
  return core::not_available("save_window_geometry");
}
core::Outcome get_platform_capabilities() { return core::not_available("get_platform_capabilities"); }
core::Outcome set_windows_anti_capture(desktop::Window&, bool) { return core::not_available("set_windows_anti_capture"); }
core::Outcome set_window_transparency(desktop::Window&, std::uint8_t transparency) {
  return core::reply_json(nlohmann::json(opacity_for_step(transparency)));
}
core::Outcome set_always_on_top(desktop::Window&, bool) { return core::not_available("set_always_on_top"); }
core::Outcome apply_window_settings(desktop::Window&) { return core::not_available("apply_window_settings"); }
core::Outcome bring_to_focus(desktop::Window&) { return core::not_available("bring_to_focus"); }
}  // namespace tindrel::window
