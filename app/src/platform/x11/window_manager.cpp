/*
 * Tells whether the running window manager lists the keep-above state among the features it
 * supports. It first makes sure through the check window that a manager is alive, then searches
 * the atom list on the root window. No live manager or an unreadable list gives nullopt, which
 * callers must keep apart from a plain false.
 */
#include "platform/x11/window_manager.hpp"

#include <algorithm>
#include <array>

namespace tindrel::platform::x11 {
namespace {

std::optional<xcb_window_t> check_window(const Connection& conn, xcb_window_t on, xcb_atom_t check) {
  auto r = own(
      xcb_get_property_reply(conn.get(), xcb_get_property(conn.get(), 0, on, check, XCB_ATOM_WINDOW, 0, 1), nullptr));
  if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) != 4) return std::nullopt;
  return *static_cast<const xcb_window_t*>(xcb_get_property_value(r.get()));
}

}  // namespace

std::optional<bool> window_manager_keeps_above(const Connection& conn) {
  constexpr std::array<std::string_view, 3> names = {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED",
                                                     "_NET_WM_STATE_ABOVE"};
  auto atoms = conn.atoms(names);
  if (!atoms) return std::nullopt;
  const auto [check, supported, above] = std::array{(*atoms)[0], (*atoms)[1], (*atoms)[2]};
  // A manager that has gone leaves its properties on the root: its check window names itself
  // only while it lives.
  auto wm = check_window(conn, conn.root(), check);
  // Both sides are optionals, so a check window that is gone gives nullopt and counts as a
  // mismatch.
  if (!wm || check_window(conn, *wm, check) != wm) return std::nullopt;
  auto r = own(xcb_get_property_reply(
      conn.get(), xcb_get_property(conn.get(), 0, conn.root(), supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
  if (!r || r->format != 32) return std::nullopt;
  const auto* list = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
  // The length is in bytes and an atom takes four: 240 bytes are 60 atoms.
  const auto* end = list + xcb_get_property_value_length(r.get()) / 4;
  return std::find(list, end, above) != end;
}

}  // namespace tindrel::platform::x11
