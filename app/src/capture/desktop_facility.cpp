// The capture facility over the platform's desktop capture.
#include "capture/facility.hpp"

#include <unistd.h>

#include "core/log.hpp"
#include "platform/desktop_capture.hpp"

namespace tindrel::capture {
namespace {

spdlog::logger& log() { return core::log::target("tindrel_app_lib::capture"); }

// Holds one desktop connection for its whole life and forwards the calls to it. The three capture
// calls pass their result through noted, which may log a warning but leaves the result as it is.
class DesktopFacility final : public CaptureFacility {
 public:
  DesktopFacility() : desktop_(platform::DesktopCapture::connect()) {}

  Field<std::vector<DisplayEntry>> displays() override {
    auto displays = desktop_->displays();
    if (!displays) return std::unexpected(displays.error());
    std::vector<DisplayEntry> out;
    // Filled by position, so this order must match the fields of DisplayEntry.
    for (const auto& d : *displays) out.push_back(DisplayEntry{d.id, d.x, d.y, d.width, d.height, d.primary});
    return out;
  }

  Field<std::vector<WindowEntry>> windows() override {
    auto windows = desktop_->windows();
    if (!windows) return std::unexpected(windows.error());
    std::vector<WindowEntry> out;
    // Taken by non-const reference so that the title and app name can be moved out of a list that
    // is dropped afterwards.
    for (auto& w : *windows) {
      WindowEntry e;
      e.id = w.id;
      e.title = std::move(w.title);
      e.app_name = std::move(w.app_name);
      e.on_screen = w.on_screen;
      // A window whose process is unknown counts as foreign, so list_windows does not hide it as
      // the program's own.
      e.own = w.pid && *w.pid == own_pid_;
      // The rectangle is one answer: either all four bounds are set or all four carry the same
      // error.
      if (w.outer) {
        e.x = w.outer->x, e.y = w.outer->y, e.width = w.outer->width, e.height = w.outer->height;
      } else {
        e.x = e.y = std::unexpected(w.outer.error());
        e.width = e.height = std::unexpected(w.outer.error());
      }
      out.push_back(std::move(e));
    }
    return out;
  }

  Field<platform::RgbaImage> capture_display(const DisplayEntry& d) override {
    // An unknown area is refused here, since the 0 that list_screens shows in its place would ask
    // for the wrong pixels.
    if (!d.x || !d.y || !d.width || !d.height) return std::unexpected(std::string("the display's area is unknown"));
    return noted(desktop_->capture_area(platform::ScreenRect{*d.x, *d.y, *d.width, *d.height},
                                        platform::PixelTransfer::SharedMemoryFirst));
  }

  Field<void> capture_display_rows(const DisplayEntry& d,
                                   const std::function<void(const platform::PixelRows&)>& use) override {
    if (!d.x || !d.y || !d.width || !d.height) return std::unexpected(std::string("the display's area is unknown"));
    // The rows are handed to use during this call, so whatever use refers to must live until it
    // returns.
    return noted(desktop_->capture_area_rows(platform::ScreenRect{*d.x, *d.y, *d.width, *d.height},
                                             platform::PixelTransfer::SharedMemoryFirst, use));
  }

  Field<platform::RgbaImage> capture_window(const WindowEntry& w) override {
    return noted(desktop_->capture_window(w.id));
  }

  void recycle(platform::RgbaImage&& image) override { desktop_->recycle(std::move(image)); }

 private:
  // The picture is sent all the same: a capture with the overlay in it beats none.
  template <typename T>
  Field<T> noted(Field<T> image) {
    // The capture has already run as the argument, so the doubt is asked for after it. The warning
    // is logged for a failed capture as well.
    if (auto doubt = desktop_->exclusion_doubt()) log().warn("The overlay may show in this capture: {}", *doubt);
    return image;
  }
  std::unique_ptr<platform::DesktopCapture> desktop_;
  // Unsigned 32 bits to compare with the window's pid in windows().
  std::uint32_t own_pid_ = static_cast<std::uint32_t>(::getpid());
};

}  // namespace

std::unique_ptr<CaptureFacility> open_desktop_facility() { return std::make_unique<DesktopFacility>(); }

}  // namespace tindrel::capture
