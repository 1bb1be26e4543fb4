/*
 * Lists the monitors of the X screen through RandR 1.5, or gives the whole screen as a single
 * monitor where the server lacks that. A successful result is never empty.
 */
#include "platform/x11/screens.hpp"

#include <xcb/randr.h>

#include <cstdlib>

namespace tindrel::platform::x11 {
namespace {

Monitor whole_screen(const Connection& conn) {
  const auto& s = conn.screen();
  return Monitor{s.root, 0, 0, s.width_in_pixels, s.height_in_pixels, true};
}

bool has_randr_monitors(const Connection& conn) {
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn.get(), &xcb_randr_id);
  // Checked before any RandR request, because xcb shuts the connection down when a request uses an
  // absent extension.
  if (!ext || !ext->present) return false;
  xcb_generic_error_t* err = nullptr;
  auto version = own(xcb_randr_query_version_reply(conn.get(), xcb_randr_query_version(conn.get(), 1, 5), &err));
  std::free(err);
  // Monitors came with 1.5, so 1.4 fails and 2.0 passes; no reply counts as no support.
  return version && (version->major_version > 1 || version->minor_version >= 5);
}

}  // namespace

Result<std::vector<Monitor>> list_monitors(const Connection& conn) {
  if (!has_randr_monitors(conn)) return std::vector<Monitor>{whole_screen(conn)};
  xcb_generic_error_t* err = nullptr;
  // The final 1 asks for active monitors only.
  auto reply = own(xcb_randr_get_monitors_reply(conn.get(), xcb_randr_get_monitors(conn.get(), conn.root(), 1), &err));
  auto error = own(err);
  if (!reply) return std::unexpected(error ? error_text(*error) : std::string("the X server closed the connection"));
  std::vector<Monitor> out;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
    const auto* m = it.data;
    out.push_back(Monitor{m->name, m->x, m->y, m->width, m->height, m->primary != 0});
  }
  // All outputs off still leaves the screen itself to capture.
  if (out.empty()) out.push_back(whole_screen(conn));
  return out;
}

}  // namespace tindrel::platform::x11
