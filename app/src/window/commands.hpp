#pragma once
// Overlay window commands.
#include <cstdint>

#include "core/outcome.hpp"
#include "desktop/window.hpp"

namespace tindrel::window {
core::Outcome save_window_geometry(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height);
core::Outcome get_platform_capabilities();
core::Outcome set_windows_anti_capture(desktop::Window& window, bool enabled);
core::Outcome set_window_transparency(desktop::Window& window, std::uint8_t transparency);
core::Outcome set_always_on_top(desktop::Window& window, bool always_on_top);
core::Outcome apply_window_settings(desktop::Window& window);
core::Outcome bring_to_focus(desktop::Window& window);
}  // namespace tindrel::window
