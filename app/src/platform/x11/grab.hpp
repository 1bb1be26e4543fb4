#pragma once
// Pixels of a rectangle of a window (the root window for a display) as RGBA. Shared memory
// (MIT-SHM with a memfd segment) saves the copy through the socket; a server without it, or a
// connection that cannot pass descriptors, gets a plain GetImage.
#include "platform/rgba_image.hpp"
#include "platform/x11/connection.hpp"

namespace tindrel::platform::x11 {

enum class Transfer { SharedMemoryFirst, SocketOnly };

struct Area {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

Result<RgbaImage> grab_rgba(const Connection& conn, xcb_drawable_t drawable, Area area,
                            Transfer transfer = Transfer::SharedMemoryFirst);

// The server's 32-bit pixels (in its byte order, with its colour masks) as RGBA, alpha 255.
struct PixelLayout {
  bool lsb_first = true;
  std::uint32_t red_mask = 0xFF0000, green_mask = 0xFF00, blue_mask = 0xFF;
};
Result<void> convert_to_rgba(const std::uint8_t* src, std::size_t stride, std::uint32_t width, std::uint32_t height,
                             const PixelLayout& layout, std::uint8_t* dst);

}  // namespace tindrel::platform::x11
