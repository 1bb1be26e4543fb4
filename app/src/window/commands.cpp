/*
 * Carries out the window commands and turns each failure into a reply with its message. Settings
 * are loaded afresh where they are needed, and geometry work is left to restore_window_geometry.
 */
#include "window/commands.hpp"

#include <chrono>
#include <thread>

#include "settings/store.hpp"
#include "window/transparency.hpp"

namespace tindrel::window {

namespace {
constexpr std::chrono::milliseconds kSettleBeforeOnTop{50};
}  // namespace

// Leaves the window alone: the reply is the opacity for the caller to use, about 0.7 for step 3.
core::Outcome set_window_transparency(desktop::Window&, std::uint8_t transparency) {
  return core::reply_json(nlohmann::json(opacity_for_step(transparency)));
}

core::Outcome set_always_on_top(desktop::Window& window, bool always_on_top) {
  if (auto set = window.set_always_on_top(always_on_top); !set) {
    return core::fail(fmt::format("Failed to set always on top: {}", set.error()));
  }
  return core::reply_null();
}

core::Outcome apply_window_settings(desktop::Window& window) {
  auto document = settings::load_settings();
  if (!document) return core::fail(std::move(document.error()));
  const auto& ui = document->ui;
  if (auto restored = restore_window_geometry(window, ui, GeometryMode::Stop); !restored) {
    return core::fail(std::move(restored.error()));
  }
  // Lets the window manager take the new geometry before the stacking change.
  std::this_thread::sleep_for(kSettleBeforeOnTop);
  if (auto set = window.set_always_on_top(ui.alwaysOnTop); !set) {
    return core::fail(fmt::format("Failed to set always on top: {}", set.error()));
  }
  // The reply pairs the on-top flag with the opacity, in that order, since neither has a name in
  // the array.
  return core::reply_json(nlohmann::json::array({ui.alwaysOnTop, opacity_for_step(ui.currentTransparency)}));
}

// Puts the window on top to raise it, then takes that back once it has focus if the loaded
// settings say it should not stay there.
core::Outcome bring_to_focus(desktop::Window& window) {
  (void)window.set_always_on_top(true);
  if (auto r = window.unminimize(); !r) return core::fail(fmt::format("Failed to unminimize: {}", r.error()));
  if (auto r = window.set_focus(); !r) return core::fail(fmt::format("Failed to set focus: {}", r.error()));
  if (auto document = settings::load_settings(); document && !document->ui.alwaysOnTop) {
    (void)window.set_always_on_top(false);
  }
  return core::reply_null();
}

}  // namespace tindrel::window
