/*
 * Declares the commands that change the overlay's stacking, focus and geometry, each answering
 * with a core::Outcome, and brings in the window headers that declare related ones.
 */
#pragma once
// Overlay window commands.
#include <cstdint>

#include "core/outcome.hpp"
#include "desktop/window.hpp"
#include "window/capabilities.hpp"
#include "window/capture_exclusion_setting.hpp"
#include "window/geometry.hpp"

namespace tindrel::window {
core::Outcome set_window_transparency(desktop::Window& window, std::uint8_t transparency);
core::Outcome set_always_on_top(desktop::Window& window, bool always_on_top);
core::Outcome apply_window_settings(desktop::Window& window);
core::Outcome bring_to_focus(desktop::Window& window);
}  // namespace tindrel::window
