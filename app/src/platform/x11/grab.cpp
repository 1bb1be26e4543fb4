#include "platform/x11/grab.hpp"

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/shm.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fmt/format.h>

namespace tindrel::platform::x11 {
namespace {

constexpr const char* kClosed = "the X server closed the connection";

struct Raw {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::uint8_t depth = 0;
  xcb_visualid_t visual = 0;
};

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

int bits_per_pixel(const xcb_setup_t* setup, std::uint8_t depth) {
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
    if (f.data->depth == depth) return f.data->bits_per_pixel;
  }
  return 0;
}

Result<RgbaImage> to_image(const Connection& conn, const Raw& raw, Area area) {
  const xcb_setup_t* setup = xcb_get_setup(conn.get());
  const int bpp = bits_per_pixel(setup, raw.depth);
  const xcb_visualtype_t* visual = find_visual(setup, raw.visual ? raw.visual : conn.screen().root_visual);
  if (bpp != 32 || !visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR) {
    return std::unexpected(fmt::format("unsupported pixel format (depth {}, {} bits per pixel)", raw.depth, bpp));
  }
  const std::size_t stride = std::size_t{area.width} * 4;
  if (raw.size < stride * area.height) return std::unexpected(std::string("the X server sent a short image"));
  RgbaImage img;
  img.width = area.width;
  img.height = area.height;
  img.pixels.resize(stride * area.height);
  PixelLayout layout{setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST, visual->red_mask, visual->green_mask,
                     visual->blue_mask};
  if (auto ok = convert_to_rgba(raw.data, stride, img.width, img.height, layout, img.pixels.data()); !ok) {
    return std::unexpected(ok.error());
  }
  return img;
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
  return v && (v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 2));
}

class Mapping {
 public:
  Mapping(void* p, std::size_t n) : p_(p), n_(n) {}
  ~Mapping() {
    if (p_ != MAP_FAILED) munmap(p_, n_);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  const std::uint8_t* bytes() const { return static_cast<const std::uint8_t*>(p_); }

 private:
  void* p_;
  std::size_t n_;
};

// nullopt: shared memory is not to be had here; the socket path should be tried.
std::optional<Result<RgbaImage>> grab_shared(const Connection& conn, xcb_drawable_t drawable, Area area) {
  if (!has_fd_shm(conn)) return std::nullopt;
  const std::size_t size = std::size_t{area.width} * area.height * 4;
  int fd = memfd_create("tindrel-capture", MFD_CLOEXEC);
  if (fd < 0) return std::nullopt;
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    close(fd);
    return std::nullopt;
  }
  Mapping map(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), size);
  if (map.bytes() == MAP_FAILED) {
    close(fd);
    return std::nullopt;
  }
  xcb_shm_seg_t seg = xcb_generate_id(conn.get());
  // The descriptor goes to the server with the request; XCB closes our copy.
  if (auto error = own(xcb_request_check(conn.get(), xcb_shm_attach_fd_checked(conn.get(), seg, fd, 0)))) {
    return std::nullopt;
  }
  xcb_generic_error_t* err = nullptr;
  auto reply = own(xcb_shm_get_image_reply(
      conn.get(),
      xcb_shm_get_image(conn.get(), drawable, area.x, area.y, area.width, area.height, ~0u,
                        XCB_IMAGE_FORMAT_Z_PIXMAP, seg, 0),
      &err));
  auto error = own(err);
  xcb_shm_detach(conn.get(), seg);
  xcb_flush(conn.get());
  if (!reply) return Result<RgbaImage>(std::unexpected(error ? error_text(*error) : std::string(kClosed)));
  Raw raw{map.bytes(), std::min<std::size_t>(reply->size, size), reply->depth, reply->visual};
  return to_image(conn, raw, area);
}

Result<RgbaImage> grab_socket(const Connection& conn, xcb_drawable_t drawable, Area area) {
  xcb_generic_error_t* err = nullptr;
  auto reply = own(xcb_get_image_reply(
      conn.get(),
      xcb_get_image(conn.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, area.x, area.y, area.width, area.height, ~0u),
      &err));
  auto error = own(err);
  if (!reply) return std::unexpected(error ? error_text(*error) : std::string(kClosed));
  Raw raw{xcb_get_image_data(reply.get()), static_cast<std::size_t>(xcb_get_image_data_length(reply.get())),
          reply->depth, reply->visual};
  return to_image(conn, raw, area);
}

int shift_of(std::uint32_t mask) { return std::countr_zero(mask); }

}  // namespace

Result<RgbaImage> grab_rgba(const Connection& conn, xcb_drawable_t drawable, Area area, Transfer transfer) {
  if (area.width == 0 || area.height == 0) return std::unexpected(std::string("the area to capture is empty"));
  if (transfer == Transfer::SharedMemoryFirst) {
    if (auto shared = grab_shared(conn, drawable, area)) return std::move(*shared);
  }
  return grab_socket(conn, drawable, area);
}

Result<void> convert_to_rgba(const std::uint8_t* src, std::size_t stride, std::uint32_t width, std::uint32_t height,
                             const PixelLayout& layout, std::uint8_t* dst) {
  const bool byte_masks = std::popcount(layout.red_mask) == 8 && std::popcount(layout.green_mask) == 8 &&
                          std::popcount(layout.blue_mask) == 8;
  if (!byte_masks) return std::unexpected(std::string("unsupported colour masks"));
  const int rs = shift_of(layout.red_mask), gs = shift_of(layout.green_mask), bs = shift_of(layout.blue_mask);
  const bool common = std::endian::native == std::endian::little && layout.lsb_first && rs == 16 && gs == 8 && bs == 0;
  for (std::uint32_t row = 0; row < height; ++row) {
    const std::uint8_t* in = src + row * stride;
    std::uint8_t* out = dst + std::size_t{row} * width * 4;
    if (common) {
      // BGRX in memory: a byte swap of the red and blue places, vectorised by the compiler.
      for (std::uint32_t i = 0; i < width; ++i) {
        std::uint32_t v;
        std::memcpy(&v, in + i * 4, 4);
        std::uint32_t rgba = ((v >> 16) & 0xFFu) | (v & 0xFF00u) | ((v & 0xFFu) << 16) | 0xFF000000u;
        std::memcpy(out + i * 4, &rgba, 4);
      }
      continue;
    }
    for (std::uint32_t i = 0; i < width; ++i) {
      const std::uint8_t* p = in + i * 4;
      std::uint32_t v = layout.lsb_first
                            ? (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                               std::uint32_t{p[3]} << 24)
                            : (std::uint32_t{p[3]} | std::uint32_t{p[2]} << 8 | std::uint32_t{p[1]} << 16 |
                               std::uint32_t{p[0]} << 24);
      out[i * 4] = static_cast<std::uint8_t>(v >> rs);
      out[i * 4 + 1] = static_cast<std::uint8_t>(v >> gs);
      out[i * 4 + 2] = static_cast<std::uint8_t>(v >> bs);
      out[i * 4 + 3] = 0xFF;
    }
  }
  return {};
}

}  // namespace tindrel::platform::x11
