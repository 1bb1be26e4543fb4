#pragma once
// What the capture commands need of the desktop: the platform's desktop capture, under the
// names the commands use.
#include <memory>

#include "platform/desktop_capture.hpp"
#include "platform/screenshot_portal.hpp"

namespace tindrel::capture {

template <class T>
using Field = platform::DesktopResult<T>;
using DisplayEntry = platform::DisplayArea;
using WindowEntry = platform::TopLevelWindow;
using CaptureFacility = platform::DesktopCapture;

// The session's desktop, connected for the life of the value.
// `hide`: the program's own windows off the screen where the picture comes from the desktop's
// `portal`.
inline std::unique_ptr<CaptureFacility> open_desktop_facility(platform::HideOwnWindows hide = {},
                                                              std::shared_ptr<platform::ScreenshotPortal> portal = {}) {
  return platform::DesktopCapture::connect(std::move(hide), std::move(portal));
}

}  // namespace tindrel::capture
