/*
 * Captures a display by taking one picture of the whole screen and cutting the display's part out
 * of it. displays() remembers the layout it listed, and capture_display() passes that layout to
 * display_part() to find where the display lies in the picture; a display handed in should
 * therefore come from the latest listing. Window pictures bypass the portal and go straight to the
 * listing capture.
 */
#include "platform/portal_desktop_capture.hpp"

#include <algorithm>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "core/log.hpp"
#include "platform/x11/desktop_capture.hpp"

namespace tindrel::platform {
namespace {

spdlog::logger& log() { return core::log::target("tindrel_app_lib::capture"); }

// Without an X server in the session nothing lists the displays: the portal's picture is then
// the one display there is.
DisplayArea whole_screen() { return DisplayArea{0, 0, 0, 0u, 0u, true}; }

// The area from whole_screen() has zero width and height and so fails this test, which makes
// display_part return the picture uncut.
bool known(const DisplayArea& d) { return d.x && d.y && d.width && d.height && *d.width > 0 && *d.height > 0; }

}  // namespace

PortalDesktopCapture::PortalDesktopCapture(std::unique_ptr<DesktopCapture> listing,
                                           std::shared_ptr<ScreenshotPortal> portal, HideOwnWindows hide)
    : listing_(std::move(listing)), portal_(std::move(portal)), hide_(std::move(hide)) {}

std::unique_ptr<DesktopCapture> PortalDesktopCapture::open_session(HideOwnWindows hide,
                                                                   std::shared_ptr<ScreenshotPortal> portal) {
  return std::make_unique<PortalDesktopCapture>(X11DesktopCapture::open(), std::move(portal), std::move(hide));
}

DesktopResult<std::vector<DisplayArea>> PortalDesktopCapture::displays() {
  auto listed = listing_->displays();
  if (!listed || listed->empty()) {
    if (!listed) log().debug("No displays listed ({}): the screenshot is the one display", listed.error());
    // An older layout must not be applied to the single display reported here.
    listed_.clear();
    return std::vector<DisplayArea>{whole_screen()};
  }
  listed_ = *listed;
  return listed;
}

DesktopResult<std::vector<TopLevelWindow>> PortalDesktopCapture::windows() {
  auto listed = listing_->windows();
  // No X server: no window can be listed in this session.
  if (!listed) return std::vector<TopLevelWindow>{};
  return listed;
}

DesktopResult<RgbaImage> PortalDesktopCapture::capture_display(const DisplayArea& display) {
  std::function<void()> restore;
  // Hiding returns the function that undoes it. It runs before any result is checked, so the
  // windows come back even when the screenshot failed.
  if (hide_) restore = hide_();
  auto file = portal_ ? portal_->take_screenshot()
                      : DesktopResult<std::filesystem::path>(std::unexpected(std::string(kNoScreenshotPortal)));
  if (restore) restore();
  if (!file) return std::unexpected(file.error());
  auto picture = read_png_file(*file);
  // A picture of the user's screen is not left lying about.
  std::error_code ignored;
  std::filesystem::remove(*file, ignored);
  // Checked only after the removal, so a file that could not be decoded is deleted as well.
  if (!picture) return std::unexpected(picture.error());
  return display_part(std::move(*picture), display, listed_);
}

DesktopResult<RgbaImage> PortalDesktopCapture::capture_window(const TopLevelWindow& window) {
  return listing_->capture_window(window);
}

DesktopResult<RgbaImage> display_part(RgbaImage picture, const DisplayArea& display,
                                      const std::vector<DisplayArea>& displays) {
  if (picture.width == 0 || picture.height == 0) return std::unexpected(std::string("the screenshot is empty"));
  if (!known(display) || (*display.width == picture.width && *display.height == picture.height)) return picture;
  // These four span the bounding box of the displays with a known place, starting from the
  // opposite extremes so that the first one sets them all. The sums are 64-bit, so a position plus
  // a size cannot overflow.
  std::int64_t left = std::numeric_limits<std::int64_t>::max(), top = left;
  std::int64_t right = std::numeric_limits<std::int64_t>::min(), bottom = right;
  for (const auto& d : displays) {
    if (!known(d)) continue;
    left = std::min<std::int64_t>(left, *d.x), top = std::min<std::int64_t>(top, *d.y);
    right = std::max<std::int64_t>(right, std::int64_t{*d.x} + *d.width);
    bottom = std::max<std::int64_t>(bottom, std::int64_t{*d.y} + *d.height);
  }
  // Scaled outputs: the picture is in the compositor's pixels, the layout in the X server's.
  // The whole screen beats none.
  if (right - left != picture.width || bottom - top != picture.height) {
    log().warn("The screenshot ({}x{}) does not match the displays' layout ({}x{}): sending all of it", picture.width,
               picture.height, right - left, bottom - top);
    return picture;
  }
  // The layout may start left of or above zero, while the picture starts at zero. With displays
  // 1920x1080 at (-1920, 0) and 2560x1440 at (0, 0), left is -1920 and the box is 4480x1440; the
  // second display is cut at x = 0 - (-1920) = 1920.
  return crop_image(picture, static_cast<std::uint32_t>(*display.x - left),
                    static_cast<std::uint32_t>(*display.y - top), *display.width, *display.height);
}

}  // namespace tindrel::platform
