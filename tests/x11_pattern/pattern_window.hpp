#pragma once
// Test windows with a known picture: pixel (x, y) of a window with tag t is
// (x mod 256, y mod 256, t). The picture is the window's background pixmap, so the server
// repaints it by itself whenever the window is exposed.
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tindrel::x11_pattern {

struct PatternSpec {
  std::int16_t x = 0, y = 0;
  std::uint16_t width = 200, height = 150;
  std::uint8_t tag = 0;
  std::string net_wm_name;                                     // UTF8_STRING; empty: not set
  std::string wm_name;                                         // raw bytes of WM_NAME; empty: not set
  std::string wm_name_type = "STRING";                         // or COMPOUND_TEXT
  std::string wm_class = std::string("pattern\0Pattern", 15);  // instance, class
  bool map = true;
};

inline std::uint32_t pattern_pixel(std::uint32_t x, std::uint32_t y, std::uint8_t tag) {
  // 0x00RRGGBB in the usual 24-bit TrueColor visual.
  return ((x & 0xFFu) << 16) | ((y & 0xFFu) << 8) | tag;
}

inline xcb_atom_t atom(xcb_connection_t* c, std::string_view name) {
  auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()),
                                  nullptr);
  xcb_atom_t a = r ? r->atom : 0;
  std::free(r);
  return a;
}

inline void set_text(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
                     const std::string& bytes) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, 8, static_cast<std::uint32_t>(bytes.size()),
                      bytes.data());
}

// Creates the window (mapped when asked) and returns its id; the caller flushes.
inline xcb_window_t create_pattern_window(xcb_connection_t* c, const xcb_screen_t& screen, const PatternSpec& s) {
  xcb_pixmap_t pixmap = xcb_generate_id(c);
  xcb_create_pixmap(c, screen.root_depth, pixmap, screen.root, s.width, s.height);
  xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, pixmap, 0, nullptr);
  // Row bands keep each PutImage under the request size limit.
  const std::uint16_t band = static_cast<std::uint16_t>(std::max(1, 32768 / std::max<int>(1, s.width)));
  std::vector<std::uint32_t> row_pixels;
  for (std::uint16_t y0 = 0; y0 < s.height; y0 = static_cast<std::uint16_t>(y0 + band)) {
    const std::uint16_t rows = static_cast<std::uint16_t>(std::min<int>(band, s.height - y0));
    row_pixels.assign(std::size_t{s.width} * rows, 0);
    for (std::uint16_t r = 0; r < rows; ++r) {
      for (std::uint16_t x = 0; x < s.width; ++x)
        row_pixels[std::size_t{r} * s.width + x] = pattern_pixel(x, y0 + r, s.tag);
    }
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, s.width, rows, 0, static_cast<std::int16_t>(y0), 0,
                  screen.root_depth, static_cast<std::uint32_t>(row_pixels.size() * 4),
                  reinterpret_cast<const std::uint8_t*>(row_pixels.data()));
  }
  xcb_free_gc(c, gc);

  xcb_window_t w = xcb_generate_id(c);
  const std::uint32_t values[] = {pixmap};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen.root, s.x, s.y, s.width, s.height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen.root_visual, XCB_CW_BACK_PIXMAP, values);
  xcb_free_pixmap(c, pixmap);
  if (!s.net_wm_name.empty()) set_text(c, w, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), s.net_wm_name);
  if (!s.wm_name.empty()) set_text(c, w, XCB_ATOM_WM_NAME, atom(c, s.wm_name_type), s.wm_name);
  set_text(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, s.wm_class + std::string(1, '\0'));
  // Ask the window manager to keep the requested position.
  const std::uint32_t hints[18] = {1u | 4u | 8u, 0, 0, 0, 0};  // USPosition | PPosition | PSize
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
  if (s.map) xcb_map_window(c, w);
  return w;
}

}  // namespace tindrel::x11_pattern
