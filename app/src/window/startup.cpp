/*
 * Applies capture exclusion and then geometry from one load of the settings; if that load fails,
 * the window is left as it was created.
 */
#include "window/startup.hpp"

#include "core/log.hpp"
#include "settings/store.hpp"
#include "window/capture_exclusion_setting.hpp"
#include "window/geometry.hpp"

namespace tindrel::window {

void apply_startup_window_settings(desktop::Window& main_window, bool screenshot_mode) {
  auto& log = core::log::target("tindrel_app_lib::window");
  auto document = settings::load_settings();
  if (!document) {
    log.error("Failed to read settings for startup geometry: {}", document.error());
    return;
  }
  const bool exclude = document->privacy.windowsExcludeFromCapture;
  // The screenshot_mode argument serves this log line alone: apply_capture_exclusion asks
  // SCREENSHOT_MODE() itself.
  log.info("Startup: screenshot_mode={}, windows_exclude_from_capture={}", screenshot_mode, exclude);
  // A failure here does not hold back the geometry below.
  if (auto applied = apply_capture_exclusion(main_window, exclude); !applied) {
    log.error("Failed to apply Windows anti-capture setting: {}", applied.error());
  }
  (void)restore_window_geometry(main_window, document->ui, GeometryMode::Continue);
}

}  // namespace tindrel::window
