#include "app_shell/setup.hpp"

#include "app_shell/distribution_channel.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "credentials/credentials_file.hpp"
#include "hotkeys/registration.hpp"
#include "settings/store.hpp"
#include "window/startup.hpp"

namespace tindrel::app_shell {
namespace {

spdlog::logger& log() { return core::log::target("tindrel_app_lib::shell"); }

void register_schemes(const SetupEnvironment& env) {
  if (DISTRIBUTION_CHANNEL().value_or(DistributionChannel::Direct) == DistributionChannel::MicrosoftStore) {
    std::int32_t result = env.scheme_places ? platform::remove_stale_scheme_registration(*env.scheme_places) : 2;
    if (result == 0) {
      log().info("MSIX: removed stale protocol handler registry key");
    } else if (result == 2) {
      log().debug("MSIX: no stale protocol handler registry key to remove");
    } else {
      log().warn("MSIX: failed to clean up registry key (error {})", result);
    }
    return;
  }
  std::expected<void, std::string> registered;
  if (!env.scheme_places) {
    registered = std::unexpected(env.scheme_places.error());
  } else if (!env.program) {
    registered = std::unexpected(env.program.error());
  } else {
    registered = platform::register_url_schemes(env.schemes, *env.program, *env.scheme_places);
  }
  if (!registered) log().error("Failed to register deep link protocol: {}", registered.error());
}

// Screenshot mode wants an opaque window: an alpha visual (the layered style) goes before
// the window is first realised.
void prepare_background(desktop::Window& window, bool screenshot_mode) {
  if (!screenshot_mode) {
    // The page is opaque on this platform: a transparent window would show black, then the
    // page's start-up colours, before the page's own background.
    const bool dark = window.prefers_dark_appearance().value_or(true);
    if (auto set = window.set_background_color(dark ? kFirstPaintDark : kFirstPaintLight); !set) {
      log().warn("set_background_color failed: {}", set.error());
    }
    return;
  }
  log().info("Screenshot mode: stripping WS_EX_LAYERED for OBS capture");
  if (auto layered = window.has_alpha_visual(); !layered) {
    log().error("Failed to get HWND for screenshot mode: {}", layered.error());
  } else if (*layered) {
    if (auto dropped = window.drop_alpha_visual(); dropped) {
      log().info("Screenshot mode: stripped WS_EX_LAYERED from main window");
    } else {
      log().warn("Screenshot mode: the window keeps its alpha visual: {}", dropped.error());
    }
  }
  if (auto set = window.set_background_color(kScreenshotBackground); !set) {
    log().warn("set_background_color failed on screenshot window: {}", set.error());
  }
}

}  // namespace

void reveal_safety_net(std::shared_ptr<desktop::Window> window, std::chrono::milliseconds delay) {
  core::spawn_after(delay, [window = std::move(window)] {
    if (auto visible = window->is_visible(); visible && !*visible) {
      log().warn("Window safety net fired \u2014 JS-driven reveal did not complete within 6 s");
    }
    (void)window->show();
  });
}

desktop::Result<void> setup_app(const std::shared_ptr<desktop::AppHandle>& app,
                                std::shared_ptr<hotkeys::ConflictList> conflicts, const SetupEnvironment& env) {
  // A save killed before its rename left its temporary file; no save runs before the page.
  settings::remove_interrupted_settings_save();
  credentials::remove_interrupted_credential_saves();
  register_schemes(env);
  auto main = app->get_window("main");
  if (main) {
    prepare_background(*main, env.screenshot_mode);
    // Capture exclusion and the saved geometry; a settings file that cannot be read skips both.
    window::apply_startup_window_settings(*main, env.screenshot_mode);
    reveal_safety_net(main, env.safety_net_delay);
  }
  hotkeys::register_hotkeys_at_startup(app, std::move(conflicts));
  return {};
}

}  // namespace tindrel::app_shell
