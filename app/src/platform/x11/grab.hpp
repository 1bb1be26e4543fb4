#pragma once
// Pixels of a rectangle of a window (the root window for a display) as RGBA. Shared memory
// (MIT-SHM with a memfd segment) saves the copy through the socket; a server without it, or a
// connection that cannot pass descriptors, gets a plain GetImage.
#include <functional>
#include <mutex>
#include <optional>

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

// Root-window rectangles read as the server keeps them (no conversion), through the process's
// shared-memory segment while the value lives: the socket's copies of large replies cost more
// than comparing the pixels. The value holds the segment, so no grab runs meanwhile; none where
// shared memory cannot be had (the caller reads through the socket).
class SharedReads {
 public:
  // Room for `bytes` of rows in the segment, at offsets the caller chooses.
  static std::optional<SharedReads> open(const Connection& conn, std::size_t bytes);
  SharedReads(SharedReads&&) noexcept;
  SharedReads& operator=(SharedReads&&) = delete;
  ~SharedReads();

  // The root's rows of `area` at `offset` of the segment, `stride` bytes apart (the server's
  // row length of the root's depth); null when the server did not send them.
  const std::uint8_t* read(Area area, std::size_t offset);
  // Bytes of a row of `width` pixels of the root's depth, and of a pixel (0: not whole bytes).
  std::size_t stride(std::uint16_t width) const;
  std::size_t pixel_bytes() const { return pixel_bytes_; }

 private:
  SharedReads(const Connection& conn, std::unique_lock<std::mutex> hold, std::uint32_t seg, std::uint8_t* base,
              std::size_t size, const xcb_format_t& format);
  const Connection* conn_;
  std::unique_lock<std::mutex> hold_;
  std::uint32_t seg_ = 0;
  std::uint8_t* base_ = nullptr;
  std::size_t size_ = 0;
  xcb_format_t format_{};
  std::size_t pixel_bytes_ = 0;
};

// `read` runs once the server has handed over the pixels, before they are converted.
Result<RgbaImage> grab_rgba(const Connection& conn, xcb_drawable_t drawable, Area area,
                            Transfer transfer = Transfer::SharedMemoryFirst, const std::function<void()>& read = {});

// The same pixels handed to `use` unconverted: its reader converts each row as it reads it,
// into wherever it wants the row (no picture is made). The rows are valid during `use` only.
Result<void> grab_rows(const Connection& conn, xcb_drawable_t drawable, Area area, Transfer transfer,
                       const std::function<void()>& read, const std::function<void(const PixelRows&)>& use);

}  // namespace tindrel::platform::x11
