#pragma once
// The Screenshot portal over GDBus: asked by this process (the helper run), or by a helper run
// of the program that the portal can identify (see platform/screenshot_portal.hpp).
#include <chrono>
#include <memory>

#include "platform/screenshot_portal.hpp"

namespace tindrel::desktop::gtk {

// `answer_wait` bounds the wait for a desktop that shows a consent dialog: past it the user is
// told to answer that dialog.
std::unique_ptr<platform::ScreenshotPortal> session_screenshot_portal(
    std::chrono::milliseconds answer_wait = std::chrono::seconds(20));

// The helper's run: prints the file's path and returns 0, or prints the reason and returns 1.
int run_screenshot_portal_helper();
std::unique_ptr<platform::ScreenshotPortal> helper_screenshot_portal();

}  // namespace tindrel::desktop::gtk
