#pragma once
// What the capture commands need of the desktop: displays, top-level windows and their
// pictures. Every property may fail on its own (a window can close between two questions).
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "platform/pixel_rows.hpp"
#include "platform/rgba_image.hpp"

namespace tindrel::capture {

template <class T>
using Field = std::expected<T, std::string>;

struct DisplayEntry {
  std::uint32_t id = 0;
  Field<std::int32_t> x{0}, y{0};
  Field<std::uint32_t> width{0}, height{0};
  Field<bool> is_primary{false};
};

struct WindowEntry {
  std::uint32_t id = 0;
  Field<std::string> title;
  Field<std::string> app_name;
  Field<std::int32_t> x{0}, y{0};
  Field<std::uint32_t> width{0}, height{0};
  bool on_screen = true;  // false: minimised or on another workspace; its place shows something else
  bool own = false;       // one of this program's windows (the overlay, its developer tools)
};

class CaptureFacility {
 public:
  virtual ~CaptureFacility() = default;
  virtual Field<std::vector<DisplayEntry>> displays() = 0;
  virtual Field<std::vector<WindowEntry>> windows() = 0;
  virtual Field<platform::RgbaImage> capture_display(const DisplayEntry& display) = 0;
  virtual Field<platform::RgbaImage> capture_window(const WindowEntry& window) = 0;
  // A captured picture that has been encoded: its buffer may serve the next capture.
  virtual void recycle(platform::RgbaImage&&) {}
  // The display's capture handed to `use` as rows, valid during `use` only: a facility that can
  // convert the pixels as they are read makes no picture on the way.
  virtual Field<void> capture_display_rows(const DisplayEntry& display,
                                           const std::function<void(const platform::PixelRows&)>& use) {
    auto image = capture_display(display);
    if (!image) return std::unexpected(image.error());
    use(platform::rows_of(*image));
    recycle(std::move(*image));
    return {};
  }
};

// The X11 desktop of $DISPLAY, connected for the life of the value.
std::unique_ptr<CaptureFacility> open_desktop_facility();

}  // namespace tindrel::capture
