/*
 * Copies a rectangle of a drawable out of the X server and offers it as rows that are converted to
 * RGBA when read. A grab tries the shared-memory segment first, unless told not to, and falls back
 * to a plain image request over the socket; both end in `hand_rows`, which checks the format and
 * calls the consumer. The segment and one pixel buffer are kept for the process, each under its
 * own lock. `SharedReads` holds the segment's lock for its whole life and gives out the
 * unconverted bytes.
 */
#include "platform/x11/grab.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/shm.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace tindrel::platform::x11 {
namespace {

// Used when XCB hands back neither a reply nor an error, as it does once the connection is lost.
constexpr const char* kClosed = "the X server closed the connection";

// A view of the image bytes, which stay with the mapped segment or the socket reply; it must not
// outlive either.
struct Raw {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::uint8_t depth = 0;
  xcb_visualid_t visual = 0;
};

// Searches every depth of every screen. The result points into the connection's setup data, so it
// is not to be freed.
const xcb_visualtype_t* find_visual(const xcb_setup_t* setup, xcb_visualid_t id) {
  for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s)) {
    for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d)) {
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
        if (v.data->visual_id == id) return v.data;
      }
    }
  }
  return nullptr;
}

const xcb_format_t* pixmap_format(const xcb_setup_t* setup, std::uint8_t depth) {
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
    if (f.data->depth == depth) return f.data;
  }
  return nullptr;
}

// Bytes of one row of `width` pixels in the server's images of that depth.
std::size_t row_bytes(const xcb_format_t& format, std::uint32_t width) {
  // Rounds the row up to a whole number of padding units. With 24 bits a pixel and a pad of 32, 5
  // pixels are 120 bits, which become 4 units or 16 bytes, not 15. A pad of 0 would divide by
  // zero, so 32 stands in for it.
  const std::size_t pad = format.scanline_pad ? format.scanline_pad : 32;
  return (std::size_t{width} * format.bits_per_pixel + pad - 1) / pad * pad / 8;
}

// Kept for the process's life, one of each for the screen's size: a new segment and a new
// picture on every grab cost more in first-touch page faults than the grab itself.
struct Kept {
  std::mutex segment_lock;  // held while the segment is attached and read
  int fd = -1;
  void* map = MAP_FAILED;
  std::size_t size = 0;
  std::mutex pixels_lock;
  std::vector<std::uint8_t> pixels;  // empty while a picture has it
};
Kept& kept() {
  static Kept k;
  return k;
}

// The server's rows, converted by whoever reads them.
Result<void> hand_rows(const Connection& conn, const Raw& raw, Area area,
                       const std::function<void(const PixelRows&)>& use) {
  const xcb_setup_t* setup = xcb_get_setup(conn.get());
  const xcb_format_t* format = pixmap_format(setup, raw.depth);
  const int bpp = format ? format->bits_per_pixel : 0;
  // A reply without a visual is read with the root window's.
  const xcb_visualtype_t* visual = find_visual(setup, raw.visual ? raw.visual : conn.screen().root_visual);
  // DirectColor is read through its masks: the default colormap is the identity ramp.
  if (!format || !visual ||
      (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR && visual->_class != XCB_VISUAL_CLASS_DIRECT_COLOR)) {
    return std::unexpected(fmt::format("unsupported pixel format (depth {}, {} bits per pixel)", raw.depth, bpp));
  }
  const std::size_t stride = row_bytes(*format, area.width);
  // The row reader below does no bounds check of its own against the source, so the whole
  // rectangle must be there before it is made.
  if (raw.size < stride * area.height) return std::unexpected(std::string("the X server sent a short image"));
  const PixelLayout layout{static_cast<std::uint8_t>(bpp), setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST,
                           visual->red_mask, visual->green_mask, visual->blue_mask};
  // A trial with 0 rows and no output: a layout the converter refuses ends the grab here, because
  // the row reader below has no way to report an error and drops the result.
  if (auto ok = convert_to_rgba(raw.data, stride, area.width, 0, layout, nullptr); !ok)
    return std::unexpected(ok.error());
  const std::uint8_t* data = raw.data;
  const std::uint32_t width = area.width;
  // The lambda copies the pointer, not the pixels. A request for rows from `first` = 2 with a
  // stride of 16 starts at byte 32.
  use(PixelRows{area.width, area.height,
                [data, stride, width, layout](std::uint32_t first, std::uint32_t count, std::uint8_t* out,
                                              std::size_t out_stride) {
                  (void)convert_to_rgba(data + std::size_t{first} * stride, stride, width, count, layout, out,
                                        out_stride);
                }});
  return {};
}

// Descriptors pass only over a local socket; a failed pass would close the connection.
bool local_connection(const Connection& conn) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getsockname(xcb_get_file_descriptor(conn.get()), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return false;
  return addr.ss_family == AF_UNIX;
}

bool has_fd_shm(const Connection& conn) {
  if (!local_connection(conn)) return false;
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn.get(), &xcb_shm_id);
  if (!ext || !ext->present) return false;
  xcb_generic_error_t* err = nullptr;
  auto v = own(xcb_shm_query_version_reply(conn.get(), xcb_shm_query_version(conn.get()), &err));
  std::free(err);
  // Attaching by descriptor came with version 1.2 of MIT-SHM, so 1.1 is turned down while 1.2 and
  // 2.0 pass.
  return v && (v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 2));
}

// The kept segment, at least `size` bytes; the caller holds its lock.
bool segment_of(Kept& k, std::size_t size) {
  // The segment only grows; a smaller request reuses the larger mapping. Growing unmaps the old
  // one and invalidates pointers into it, which is why the lock must be held for as long as the
  // bytes are read.
  if (k.size >= size) return true;
  if (k.map != MAP_FAILED) munmap(k.map, k.size);
  if (k.fd >= 0) close(k.fd);
  // Emptied before the new segment is tried, so that after a failure nothing refers to the closed
  // descriptor and the next call starts over.
  k.map = MAP_FAILED, k.fd = -1, k.size = 0;
  const int fd = memfd_create("tindrel-capture", MFD_CLOEXEC);
  if (fd < 0) return false;
  // The file needs its length first: touching mapped pages beyond its end would raise SIGBUS.
  void* map = ftruncate(fd, static_cast<off_t>(size)) == 0
                  ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                  : MAP_FAILED;
  if (map == MAP_FAILED) {
    close(fd);
    return false;
  }
  k.fd = fd, k.map = map, k.size = size;
  return true;
}

using RowsUse = std::function<void(const PixelRows&)>;

// nullopt: shared memory is not to be had here; the socket path should be tried.
std::optional<Result<void>> grab_shared(const Connection& conn, xcb_drawable_t drawable, Area area,
                                        const std::function<void()>& read, const RowsUse& use) {
  if (!has_fd_shm(conn)) return std::nullopt;
  const xcb_format_t* format = pixmap_format(xcb_get_setup(conn.get()), conn.screen().root_depth);
  if (!format) return std::nullopt;
  // Room for the deepest format the drawable may have: 32 bits a pixel.
  const std::size_t size = std::max(row_bytes(*format, area.width), std::size_t{area.width} * 4) * area.height;
  Kept& k = kept();
  // Held until this function returns, so `use` runs under it and must not start another
  // shared-memory grab: the mutex is not recursive.
  std::lock_guard hold(k.segment_lock);
  if (!segment_of(k, size)) return std::nullopt;
  // Each connection attaches the segment anew; the server gets a copy of the descriptor.
  const int fd = fcntl(k.fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  xcb_shm_seg_t seg = xcb_generate_id(conn.get());
  // The descriptor goes to the server with the request; XCB closes our copy.
  if (auto error = own(xcb_request_check(conn.get(), xcb_shm_attach_fd_checked(conn.get(), seg, fd, 0)))) {
    return std::nullopt;
  }
  xcb_generic_error_t* err = nullptr;
  auto reply = own(xcb_shm_get_image_reply(conn.get(),
                                           xcb_shm_get_image(conn.get(), drawable, area.x, area.y, area.width,
                                                             area.height, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg, 0),
                                           &err));
  auto error = own(err);
  // The reply means the server has finished writing. Detaching ends only its side; our own mapping
  // stays, and the rows are read from it below.
  xcb_shm_detach(conn.get(), seg);
  xcb_flush(conn.get());
  // Runs on a failed reply as well, so the caller can undo its preparations either way.
  if (read) read();
  // An error and not nullopt: `read` has already run, and a retry over the socket would grab
  // without what it undid.
  if (!reply) return Result<void>(std::unexpected(error ? error_text(*error) : std::string(kClosed)));
  Raw raw{static_cast<const std::uint8_t*>(k.map), std::min<std::size_t>(reply->size, size), reply->depth,
          reply->visual};
  return hand_rows(conn, raw, area, use);
}

Result<void> grab_socket(const Connection& conn, xcb_drawable_t drawable, Area area, const std::function<void()>& read,
                         const RowsUse& use) {
  xcb_generic_error_t* err = nullptr;
  // The reply owns the image bytes and lives until `hand_rows` has returned.
  auto reply = own(xcb_get_image_reply(
      conn.get(),
      xcb_get_image(conn.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, area.x, area.y, area.width, area.height, ~0u),
      &err));
  auto error = own(err);
  if (read) read();
  if (!reply) return std::unexpected(error ? error_text(*error) : std::string(kClosed));
  Raw raw{xcb_get_image_data(reply.get()), static_cast<std::size_t>(xcb_get_image_data_length(reply.get())),
          reply->depth, reply->visual};
  return hand_rows(conn, raw, area, use);
}

}  // namespace

std::optional<SharedReads> SharedReads::open(const Connection& conn, std::size_t bytes) {
  if (bytes == 0 || !has_fd_shm(conn)) return std::nullopt;
  const xcb_format_t* format = pixmap_format(xcb_get_setup(conn.get()), conn.screen().root_depth);
  if (!format) return std::nullopt;
  // At least the screen's size: the grab that follows would make it anew otherwise.
  const std::size_t screen = std::size_t{conn.screen().width_in_pixels} * conn.screen().height_in_pixels * 4;
  Kept& k = kept();
  // Moved into the returned value, which keeps the segment from being remapped or overwritten by a
  // grab; the early returns release it.
  std::unique_lock hold(k.segment_lock);
  if (!segment_of(k, std::max(bytes, screen))) return std::nullopt;
  const int fd = fcntl(k.fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  const xcb_shm_seg_t seg = xcb_generate_id(conn.get());
  if (auto error = own(xcb_request_check(conn.get(), xcb_shm_attach_fd_checked(conn.get(), seg, fd, 0)))) {
    return std::nullopt;
  }
  return SharedReads(conn, std::move(hold), seg, static_cast<std::uint8_t*>(k.map), k.size, *format);
}

// `pixel_bytes_` is 4 for 32 bits a pixel and 3 for 24, but 0 for 4 bits, where a pixel has no
// byte address.
SharedReads::SharedReads(const Connection& conn, std::unique_lock<std::mutex> hold, std::uint32_t seg,
                         std::uint8_t* base, std::size_t size, const xcb_format_t& format)
    : conn_(&conn),
      hold_(std::move(hold)),
      seg_(seg),
      base_(base),
      size_(size),
      format_(format),
      pixel_bytes_(format.bits_per_pixel % 8 == 0 ? format.bits_per_pixel / 8u : 0) {}

// The source's `seg_` becomes 0, so its destructor detaches nothing and the segment is detached
// once.
SharedReads::SharedReads(SharedReads&& o) noexcept
    : conn_(o.conn_),
      hold_(std::move(o.hold_)),
      seg_(std::exchange(o.seg_, 0)),
      base_(o.base_),
      size_(o.size_),
      format_(o.format_),
      pixel_bytes_(o.pixel_bytes_) {}

// The detach is sent before `hold_` is destroyed and the lock released. The connection is held by
// pointer and must outlive this value.
SharedReads::~SharedReads() {
  if (seg_ == 0) return;
  xcb_shm_detach(conn_->get(), seg_);
  xcb_flush(conn_->get());
}

std::size_t SharedReads::stride(std::uint16_t width) const { return row_bytes(format_, width); }

const std::uint8_t* SharedReads::read(Area area, std::size_t offset) {
  const std::size_t bytes = stride(area.width) * area.height;
  // `offset > size_` comes first so that the subtraction cannot wrap. With a size of 100 and an
  // offset of 40, 70 bytes are refused because only 60 remain.
  if (area.width == 0 || area.height == 0 || offset > size_ || bytes > size_ - offset) return nullptr;
  auto reply = own(xcb_shm_get_image_reply(
      conn_->get(),
      xcb_shm_get_image(conn_->get(), conn_->root(), area.x, area.y, area.width, area.height, ~0u,
                        XCB_IMAGE_FORMAT_Z_PIXMAP, seg_, static_cast<std::uint32_t>(offset)),
      nullptr));
  // The stride was worked out for the root's depth; rows of any other depth would be laid out
  // differently.
  if (!reply || reply->depth != conn_->screen().root_depth || reply->size < bytes) return nullptr;
  return base_ + offset;
}

RgbaImage take_image(std::uint32_t w, std::uint32_t h) {
  RgbaImage img;
  img.width = w;
  img.height = h;
  {
    std::lock_guard hold(kept().pixels_lock);
    // Leaves the kept buffer empty, so a second picture taken before `recycle` gets memory of its
    // own.
    img.pixels = std::move(kept().pixels);
  }
  // Only bytes beyond the old length are zeroed, so a recycled buffer of the same size is not
  // touched and still holds the old picture.
  img.pixels.resize(std::size_t{w} * h * 4);
  return img;
}

void recycle(RgbaImage&& image) {
  Kept& k = kept();
  std::lock_guard hold(k.pixels_lock);
  // The larger allocation is kept, and the smaller is freed.
  if (image.pixels.capacity() >= k.pixels.capacity()) k.pixels = std::move(image.pixels);
  image = {};
}

Result<void> grab_rows(const Connection& conn, xcb_drawable_t drawable, Area area, Transfer transfer,
                       const std::function<void()>& read, const RowsUse& use) {
  if (area.width == 0 || area.height == 0) return std::unexpected(std::string("the area to capture is empty"));
  if (transfer == Transfer::SharedMemoryFirst) {
    // Any result, error included, is final; only nullopt leads on to the socket.
    if (auto shared = grab_shared(conn, drawable, area, read, use)) return *shared;
  }
  return grab_socket(conn, drawable, area, read, use);
}

Result<RgbaImage> grab_rgba(const Connection& conn, xcb_drawable_t drawable, Area area, Transfer transfer,
                            const std::function<void()>& read) {
  RgbaImage img;
  auto done = grab_rows(conn, drawable, area, transfer, read, [&](const PixelRows& rows) {
    // Taken only once the rows are there, so a failed grab leaves the kept buffer in place.
    img = take_image(rows.width, rows.height);
    rows.write(0, rows.height, img.pixels.data(), std::size_t{rows.width} * 4);
  });
  if (!done) return std::unexpected(done.error());
  return img;
}

}  // namespace tindrel::platform::x11
