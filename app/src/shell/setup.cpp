/*
 * Applies the startup window settings to the main window and arms a delayed task that shows the
 * window if nothing else has.
 */
#include "shell/setup.hpp"

#include "core/log.hpp"
#include "core/runtime.hpp"
#include "window/startup.hpp"

namespace tindrel::shell {
namespace {
spdlog::logger& log() { return core::log::target("tindrel_app_lib::shell"); }
}  // namespace

// The task holds its own share of `app`, so the handle stays alive until the delay has passed. A
// window that is gone by then ends it quietly.
void reveal_safety_net(std::shared_ptr<desktop::AppHandle> app, std::chrono::milliseconds delay) {
  core::spawn_after(delay, [app] {
    auto window = app->get_window("main");
    if (!window) return;
    auto visible = window->is_visible();
    // A failed visibility query gives no warning but does not stop the show either.
    if (visible && !*visible) log().warn("Window still hidden after safety-net delay; forcing show");
    if (auto shown = window->show(); !shown) log().warn("Safety-net show failed: {}", shown.error());
  });
}

desktop::Result<void> setup_app(const std::shared_ptr<desktop::AppHandle>& app,
                                std::shared_ptr<hotkeys::ConflictList>) {
  if (auto main = app->get_window("main")) window::apply_startup_window_settings(*main);
  reveal_safety_net(app, kRevealSafetyNet);
  return {};
}

}  // namespace tindrel::shell
