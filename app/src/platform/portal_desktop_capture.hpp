#pragma once
// The desktop capture of a Wayland session: the screen's picture comes from the Screenshot
// portal (an X server there holds only XWayland's windows and shows none of the others), the
// displays and windows from what can be listed (XWayland's), the program's own windows hidden
// for the picture as on X11 (taken off the screen: XWayland shows a window shaped to nothing).
#include <functional>
#include <memory>

#include "platform/desktop_capture.hpp"
#include "platform/screenshot_portal.hpp"

namespace tindrel::platform {

class PortalDesktopCapture final : public DesktopCapture {
 public:
  // `listing`: the displays, windows and window pictures; `hide`: may be empty.
  // `portal` none: the session has none.
  PortalDesktopCapture(std::unique_ptr<DesktopCapture> listing, std::shared_ptr<ScreenshotPortal> portal,
                       HideOwnWindows hide);

  // XWayland's and the session's portal: over $DISPLAY.
  static std::unique_ptr<DesktopCapture> open_session(HideOwnWindows hide, std::shared_ptr<ScreenshotPortal> portal);

  DesktopResult<std::vector<DisplayArea>> displays() override;
  DesktopResult<std::vector<TopLevelWindow>> windows() override;
  DesktopResult<RgbaImage> capture_display(const DisplayArea& display) override;
  DesktopResult<RgbaImage> capture_window(const TopLevelWindow& window) override;

 private:
  std::unique_ptr<DesktopCapture> listing_;
  std::shared_ptr<ScreenshotPortal> portal_;
  HideOwnWindows hide_;
  // The layout the displays were last listed in: where the portal's picture of all of them
  // puts each one.
  std::vector<DisplayArea> listed_;
};

// The part of a picture of the whole layout of `displays` that shows `display`: the whole
// picture when it is the display's own size or the display's place is unknown.
DesktopResult<RgbaImage> display_part(RgbaImage picture, const DisplayArea& display,
                                      const std::vector<DisplayArea>& displays);

}  // namespace tindrel::platform
