#pragma once
// What the capture commands need of the desktop: the platform's desktop capture, under the
// names the commands use.
#include <memory>

#include "platform/desktop_capture.hpp"

namespace tindrel::capture {

template <class T>
using Field = platform::DesktopResult<T>;
using DisplayEntry = platform::DisplayArea;
using WindowEntry = platform::TopLevelWindow;
using CaptureFacility = platform::DesktopCapture;

// The X11 desktop of $DISPLAY, connected for the life of the value.
inline std::unique_ptr<CaptureFacility> open_desktop_facility() { return platform::DesktopCapture::connect(); }

}  // namespace tindrel::capture
