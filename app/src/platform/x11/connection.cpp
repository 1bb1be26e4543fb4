/*
 * Opens a connection to an X server, settles which of its screens is used and resolves atom names
 * on it. Failures come back as message strings, with the server's errors put into words by
 * `error_text`. The screen pointer set by `open` points into setup data that the connection handle
 * owns, so it is valid only as long as that handle.
 */
#include "platform/x11/connection.hpp"

#include <cstdlib>

#include <fmt/format.h>

namespace tindrel::platform::x11 {

Result<Connection> Connection::open(const char* display_name) {
  int screen_number = 0;
  Connection c;
  c.conn_.reset(xcb_connect(display_name, &screen_number));
  if (!c.conn_ || xcb_connection_has_error(c.conn_.get())) {
    const char* name = display_name ? display_name : std::getenv("DISPLAY");
    return std::unexpected(fmt::format("cannot open the X display \"{}\"", name ? name : ""));
  }
  // xcb_connect takes the screen from the display name: `:0.1` gives 1, so the walk makes one
  // step. A number past the last root exhausts the iterator and is refused.
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c.conn_.get()));
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return std::unexpected(fmt::format("the X display has no screen {}", screen_number));
  c.screen_ = it.data;
  return c;
}

Result<std::vector<xcb_atom_t>> Connection::atoms(std::span<const std::string_view> names) const {
  std::vector<xcb_intern_atom_cookie_t> cookies;
  cookies.reserve(names.size());
  for (auto n : names) {
    cookies.push_back(xcb_intern_atom(get(), 0, static_cast<std::uint16_t>(n.size()), n.data()));
  }
  std::vector<xcb_atom_t> out;
  out.reserve(names.size());
  std::string failure;
  // A failure does not end the loop: each cookie's reply is taken, so none stays queued in the
  // connection, and the first failure is the one reported.
  for (auto& cookie : cookies) {
    xcb_generic_error_t* err = nullptr;
    auto reply = own(xcb_intern_atom_reply(get(), cookie, &err));
    auto error = own(err);
    if (!reply && failure.empty()) failure = error ? error_text(*error) : "the X server closed the connection";
    out.push_back(reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE});
  }
  if (!failure.empty()) return std::unexpected(failure);
  return out;
}

std::string error_text(const xcb_generic_error_t& e) {
  const char* name = "X error";
  switch (e.error_code) {
    case XCB_WINDOW: name = "BadWindow"; break;
    case XCB_MATCH: name = "BadMatch"; break;
    case XCB_DRAWABLE: name = "BadDrawable"; break;
    case XCB_VALUE: name = "BadValue"; break;
    case XCB_ACCESS: name = "BadAccess"; break;
    case XCB_ALLOC: name = "BadAlloc"; break;
    case XCB_ATOM: name = "BadAtom"; break;
    case XCB_IMPLEMENTATION: name = "BadImplementation"; break;
    default: break;
  }
  return fmt::format("{} (error {}, request {}.{})", name, e.error_code, e.major_code, e.minor_code);
}

}  // namespace tindrel::platform::x11
