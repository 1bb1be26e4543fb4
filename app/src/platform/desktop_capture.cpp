#include "platform/desktop_capture.hpp"

#include "platform/portal_desktop_capture.hpp"
#include "platform/session.hpp"
#include "platform/x11/desktop_capture.hpp"

namespace tindrel::platform {

// In a Wayland session the X server shows only XWayland's windows: its root is black wherever
// the others are, so the picture comes from the desktop's portal.
std::unique_ptr<DesktopCapture> DesktopCapture::connect(HideOwnWindows hide, std::shared_ptr<ScreenshotPortal> portal) {
  if (is_wayland_session(session_facts_from_environment())) {
    return PortalDesktopCapture::open_session(std::move(hide), std::move(portal));
  }
  return X11DesktopCapture::open();
}

}  // namespace tindrel::platform
