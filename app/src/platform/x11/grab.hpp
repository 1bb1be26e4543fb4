#pragma once
// Pixels of a rectangle of a window (the root window for a display) as RGBA. Shared memory
// (MIT-SHM with a memfd segment) saves the copy through the socket; a server without it, or a
// connection that cannot pass descriptors, gets a plain GetImage.
#include <functional>

#include "platform/pixel_rows.hpp"
#include "platform/rgba_image.hpp"
#include "platform/x11/connection.hpp"
#include "platform/x11/pixels.hpp"

namespace tindrel::platform::x11 {

enum class Transfer { SharedMemoryFirst, SocketOnly };

struct Area {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

// Pictures come on one buffer kept for the process; `recycle` gives it back for the next grab.
// `take_image` is a picture of that size on it (its bytes to be overwritten).
RgbaImage take_image(std::uint32_t width, std::uint32_t height);
void recycle(RgbaImage&& image);

// `read` runs once the server has handed over the pixels, before they are converted.
Result<RgbaImage> grab_rgba(const Connection& conn, xcb_drawable_t drawable, Area area,
                            Transfer transfer = Transfer::SharedMemoryFirst, const std::function<void()>& read = {});

// The same pixels handed to `use` unconverted: its reader converts each row as it reads it,
// into wherever it wants the row (no picture is made). The rows are valid during `use` only.
Result<void> grab_rows(const Connection& conn, xcb_drawable_t drawable, Area area, Transfer transfer,
                       const std::function<void()>& read, const std::function<void(const PixelRows&)>& use);

}  // namespace tindrel::platform::x11
