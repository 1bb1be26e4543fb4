#pragma once
// The setup step: runs once after the main window is created hidden, before the event loop.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "desktop/app.hpp"
#include "hotkeys/conflicts.hpp"
#include "platform/url_schemes.hpp"
#include "settings/document.hpp"

namespace tindrel::app_shell {

inline constexpr std::chrono::milliseconds kRevealSafetyNet{6000};
inline constexpr desktop::Rgba kScreenshotBackground{26, 26, 26, 255};
// What the page paints first, before its settings arrive: its dark theme's background, or its
// light theme's under a light colour-scheme preference. The window and the view show it until
// then, so nothing lighter or darker flashes before the page (its --theme-bg of GitHubDark and
// Paper).
inline constexpr desktop::Rgba kFirstPaintDark{0x0d, 0x11, 0x17, 255};
inline constexpr desktop::Rgba kFirstPaintLight{0xfa, 0xfa, 0xfa, 255};

// What the setup step reads of its surroundings; tests give their own.
struct SetupEnvironment {
  bool screenshot_mode = false;
  std::vector<std::string> schemes;  // of the application's configuration
  std::expected<platform::SchemeRegistrationPlaces, std::string> scheme_places;
  std::expected<std::filesystem::path, std::string> program;
  std::chrono::milliseconds safety_net_delay = kRevealSafetyNet;
};
desktop::Result<SetupEnvironment> current_setup_environment();  // setup_environment.cpp

desktop::Result<void> setup_app(const std::shared_ptr<desktop::AppHandle>& app,
                                std::shared_ptr<hotkeys::ConflictList> conflicts);
desktop::Result<void> setup_app(const std::shared_ptr<desktop::AppHandle>& app,
                                std::shared_ptr<hotkeys::ConflictList> conflicts, const SetupEnvironment& environment);

// Waits, warns when the window is still hidden, then shows it in every case.
void reveal_safety_net(std::shared_ptr<desktop::Window> window, std::chrono::milliseconds delay);

}  // namespace tindrel::app_shell
