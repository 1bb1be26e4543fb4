/*
 * Carries the capture-exclusion setting to the display server as a window affinity, and builds the
 * callback that takes the overlay off the screen while the program pictures the desktop itself.
 * Both paths ask SCREENSHOT_MODE() first, so that flag outranks the setting. The command form
 * hands on the error text of apply_capture_exclusion unchanged.
 */
#include "window/capture_exclusion_setting.hpp"

#include "core/log.hpp"
#include "platform/display_affinity.hpp"
#include "settings/store.hpp"
#include "window/screenshot_mode.hpp"

namespace tindrel::window {
namespace {
spdlog::logger& log() { return core::log::target("tindrel_app_lib"); }
}  // namespace

std::expected<void, std::string> apply_capture_exclusion(desktop::Window& window, bool enabled) {
  if (SCREENSHOT_MODE()) {
    log().info("Screenshot mode active — forcing anti-capture OFF for capture tool visibility");
    // Goes on to set WDA_NONE instead of returning, so an exclusion applied earlier is lifted too.
    enabled = false;
  }
  auto handle = window.native_handle();
  if (!handle) return std::unexpected(fmt::format("Failed to get window handle: {}", handle.error()));
  const std::uint32_t affinity = enabled ? platform::WDA_EXCLUDEFROMCAPTURE : platform::WDA_NONE;
  if (auto set = platform::set_window_display_affinity(*handle, affinity); !set) {
    // Saying yes here would tell the user the overlay is hidden from screen sharing: every X
    // client can read the window's pixels.
    if (set.error() == platform::kErrorNotSupported) return std::unexpected(std::string(kExclusionNotSupported));
    return std::unexpected(fmt::format("SetWindowDisplayAffinity failed with error code: {}", set.error()));
  }
  log().debug("Windows anti-capture {}", enabled ? "enabled" : "disabled");
  return {};
}

core::Outcome set_windows_anti_capture(desktop::Window& window, bool enabled) {
  if (auto applied = apply_capture_exclusion(window, enabled); !applied) return core::fail(std::move(applied.error()));
  return core::reply_null();
}

platform::HideOwnWindows hide_for_own_capture(desktop::Window& window) {
  // The settings are read at each call, so a change counts from the next picture on. An empty
  // result means there is nothing to bring back.
  return [&window]() -> std::function<void()> {
    if (SCREENSHOT_MODE()) return {};
    auto document = settings::load_settings();
    // Settings that cannot be loaded do not end here: the window is withdrawn as if exclusion were
    // on.
    if (document && !document->privacy.windowsExcludeFromCapture) return {};
    auto withdrawn = window.withdraw_for_capture();
    if (!withdrawn) log().warn("The overlay may show in this capture: {}", withdrawn.error());
    if (!withdrawn || !*withdrawn) return {};
    return [&window] {
      if (auto back = window.return_after_capture(); !back)
        log().warn("The overlay did not come back: {}", back.error());
    };
  };
}

}  // namespace tindrel::window
