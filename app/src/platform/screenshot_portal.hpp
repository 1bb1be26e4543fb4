#pragma once
// The desktop's Screenshot portal: in a Wayland session the only way a program sees the screen.
// Implemented over GDBus by the window layer and in memory by tests.
// The picture is asked for without a dialog; a desktop that first asks the user for consent
// answers late or not at all, and the caller hears why in words the user can act on.
#include <filesystem>
#include <memory>

#include "platform/desktop_capture.hpp"

namespace tindrel::platform {

class ScreenshotPortal {
 public:
  virtual ~ScreenshotPortal() = default;
  // The file the portal wrote the whole screen to. The caller owns it from then on.
  virtual DesktopResult<std::filesystem::path> take_screenshot() = 0;
};

// The portal refuses a process whose /proc entry it may not open, as this program's is (its
// memory is kept private): the picture is asked for by a fresh run of the program with this
// one argument, which holds no keys, prints the file's path and exits 0, or prints the reason
// and exits 1. The window layer provides both sides (desktop/gtk/screenshot_portal.hpp).
inline constexpr const char* kPortalHelperArgument = "--screenshot-portal-helper";

// The texts the user reads when the portal does not give a picture.
inline constexpr const char* kNoScreenshotPortal =
    "this Wayland session offers no screenshot portal: install xdg-desktop-portal and your desktop's "
    "backend for it (xdg-desktop-portal-gnome, -kde, or -wlr with -gtk), then log in again";
inline constexpr const char* kScreenshotRefused =
    "the desktop refused the screenshot: allow Tindrel to take screenshots when the desktop asks "
    "(GNOME: \"Allow\" in \"Allow Applications to Take Screenshots?\"), then capture again";
inline constexpr const char* kScreenshotAwaitsConsent =
    "the desktop asked whether Tindrel may take screenshots and had no answer in time: capture again "
    "and choose \"Allow\" in its dialog";
inline constexpr const char* kScreenshotPortalFailed =
    "the desktop gave no screenshot: allow Tindrel to take screenshots if the desktop asks, and check "
    "that its portal backend runs (xdg-desktop-portal-gnome, -kde or -wlr)";

// The picture of a PNG file, as RGBA.
DesktopResult<RgbaImage> read_png_file(const std::filesystem::path& path);

}  // namespace tindrel::platform
