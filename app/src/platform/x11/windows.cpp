/*
 * Lists the top-level windows and gathers title, application name, outer rectangle, visibility and
 * process id for them. The ids come from the window manager's properties if a live manager proves
 * itself, otherwise from the root's viewable children. describe_windows then sends its property,
 * geometry and attribute requests for the whole list before it reads their replies, so cookies and
 * windows must stay in step by index. A failed request becomes an error or a missing value in that
 * window's entry, so a window closing in between does not spoil the others. The decoding helpers
 * check a reply's format before they touch its bytes.
 */
#include "platform/x11/windows.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/utf8.hpp"
#include "platform/x11/text.hpp"

namespace tindrel::platform::x11 {
namespace {

// Counted in units of four bytes: 16384 * 4 = 65536. A longer title is cut there.
constexpr std::uint32_t kMaxPropertyLongs = 16384;  // 64 KiB of title is plenty
constexpr const char* kClosed = "the X server closed the connection";

// Positions in kAtomNames and in the atoms looked up from it: both must keep the same order, or a
// property is read under another's name.
enum AtomIndex {
  kWmCheck,
  kClientList,
  kClientListStacking,
  kWmName,
  kUtf8String,
  kFrameExtents,
  kCompoundText,
  kWmState,
  kWmStateHidden,
  kWmDesktop,
  kCurrentDesktop,
  kWmPid,
  kAtomCount
};
constexpr std::array<std::string_view, kAtomCount> kAtomNames = {"_NET_SUPPORTING_WM_CHECK",
                                                                 "_NET_CLIENT_LIST",
                                                                 "_NET_CLIENT_LIST_STACKING",
                                                                 "_NET_WM_NAME",
                                                                 "UTF8_STRING",
                                                                 "_NET_FRAME_EXTENTS",
                                                                 "COMPOUND_TEXT",
                                                                 "_NET_WM_STATE",
                                                                 "_NET_WM_STATE_HIDDEN",
                                                                 "_NET_WM_DESKTOP",
                                                                 "_NET_CURRENT_DESKTOP",
                                                                 "_NET_WM_PID"};
// The desktop number of a window that is shown on all desktops.
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;

// Either the reply or an error text. A property the window lacks still counts as a reply, with no
// type and no bytes, so callers test the type or length as well.
struct Reply {
  Owned<xcb_get_property_reply_t> value{nullptr, &std::free};
  std::string error;  // empty when the reply came
};

Reply property_reply(const Connection& conn, xcb_get_property_cookie_t cookie) {
  xcb_generic_error_t* err = nullptr;
  Reply r;
  r.value = own(xcb_get_property_reply(conn.get(), cookie, &err));
  auto error = own(err);
  // Neither a reply nor an error means that the connection itself has gone.
  if (!r.value) r.error = error ? error_text(*error) : kClosed;
  return r;
}

// Only sends the request; property_reply collects the answer. `longs` limits the value in units of
// four bytes, whatever its format.
xcb_get_property_cookie_t ask(const Connection& conn, xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
                              std::uint32_t longs) {
  return xcb_get_property(conn.get(), 0, w, property, type, 0, longs);
}

std::vector<xcb_window_t> windows_of(const xcb_get_property_reply_t& r) {
  if (r.type != XCB_ATOM_WINDOW || r.format != 32) return {};
  const auto* data = static_cast<const xcb_window_t*>(xcb_get_property_value(&r));
  return std::vector<xcb_window_t>(data, data + xcb_get_property_value_length(&r) / 4);
}

// The view points into the reply and must not outlive it.
std::string_view bytes_of(const xcb_get_property_reply_t& r) {
  if (r.format != 8) return {};
  return {static_cast<const char*>(xcb_get_property_value(&r)),
          static_cast<std::size_t>(xcb_get_property_value_length(&r))};
}

// The manager's check window, when a manager is alive: it must carry the same property
// naming itself. A manager that exited leaves a stale list behind.
bool live_window_manager(const Connection& conn, xcb_atom_t check) {
  auto on_root = property_reply(conn, ask(conn, conn.root(), check, XCB_ATOM_WINDOW, 1));
  if (!on_root.value) return false;
  auto ids = windows_of(*on_root.value);
  if (ids.size() != 1) return false;
  // The id may be left over from a dead manager: its window is then gone and the request fails, or
  // the id was reused by a window without the property.
  auto on_child = property_reply(conn, ask(conn, ids[0], check, XCB_ATOM_WINDOW, 1));
  if (!on_child.value) return false;
  auto self = windows_of(*on_child.value);
  return self.size() == 1 && self[0] == ids[0];
}

// The fallback when no manager runs: with nobody to reparent them, application windows are direct
// children of the root.
Result<std::vector<xcb_window_t>> viewable_root_children(const Connection& conn) {
  xcb_generic_error_t* err = nullptr;
  auto tree = own(xcb_query_tree_reply(conn.get(), xcb_query_tree(conn.get(), conn.root()), &err));
  auto error = own(err);
  if (!tree) return std::unexpected(error ? error_text(*error) : std::string(kClosed));
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int n = xcb_query_tree_children_length(tree.get());
  std::vector<xcb_get_window_attributes_cookie_t> cookies;
  cookies.reserve(static_cast<std::size_t>(n));
  // Sent as a batch, so that many children cost one round trip rather than one each.
  for (int i = 0; i < n; ++i) cookies.push_back(xcb_get_window_attributes(conn.get(), children[i]));
  std::vector<xcb_window_t> out;
  for (int i = 0; i < n; ++i) {
    xcb_generic_error_t* attrs_err = nullptr;
    auto attrs = own(xcb_get_window_attributes_reply(conn.get(), cookies[static_cast<std::size_t>(i)], &attrs_err));
    std::free(attrs_err);  // a child that went away is simply not listed
    // Override-redirect windows are menus, tooltips and the like, which place themselves outside a
    // manager's control.
    if (attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE && !attrs->override_redirect) out.push_back(children[i]);
  }
  std::reverse(out.begin(), out.end());  // the tree lists bottom to top
  return out;
}

// A non-empty UTF-8 _NET_WM_NAME wins; otherwise WM_NAME is decoded by the type it declares. No
// usable name gives an empty string, not an error.
std::string title_from(const Reply& net_name, const Reply& wm_name, xcb_atom_t utf8, xcb_atom_t compound) {
  if (net_name.value && net_name.value->type == utf8) {
    auto bytes = bytes_of(*net_name.value);
    if (!bytes.empty()) return utf8_or_replaced(bytes);
  }
  if (!wm_name.value) return {};
  auto bytes = bytes_of(*wm_name.value);
  if (wm_name.value->type == utf8) return utf8_or_replaced(bytes);
  if (wm_name.value->type == compound) return compound_text_to_utf8(bytes);
  // Remaining types are read as Latin-1, the encoding of STRING; there each byte maps to a
  // character, so this cannot fail.
  return core::latin1_to_utf8(bytes);
}

// The first 32-bit value, or nullopt if the request failed, the property is absent or it has
// another format. A reply of the wrong type carries no bytes and fails the length test.
std::optional<std::uint32_t> cardinal_of(const Reply& r) {
  if (!r.value || r.value->format != 32 || xcb_get_property_value_length(r.value.get()) < 4) return std::nullopt;
  std::uint32_t v;
  std::memcpy(&v, xcb_get_property_value(r.value.get()), 4);
  return v;
}

bool has_atom(const Reply& r, xcb_atom_t wanted) {
  if (!r.value || r.value->type != XCB_ATOM_ATOM || r.value->format != 32) return false;
  const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.value.get()));
  const auto n = static_cast<std::size_t>(xcb_get_property_value_length(r.value.get())) / 4;
  return std::find(data, data + n, wanted) != data + n;
}

// For "term", a zero, "Term" and a zero, the cut is at 4 and the class "Term" is returned. Without
// a second part, or with an empty one, the instance name serves.
std::string app_name_from(const xcb_get_property_reply_t& r) {
  // "instance\0class\0"
  auto bytes = bytes_of(r);
  auto cut = bytes.find('\0');
  std::string_view instance = bytes.substr(0, cut);
  std::string_view klass;
  if (cut != std::string_view::npos) {
    klass = bytes.substr(cut + 1);
    klass = klass.substr(0, klass.find('\0'));
  }
  return core::latin1_to_utf8(klass.empty() ? instance : klass);
}

}  // namespace

Result<std::vector<xcb_window_t>> list_top_level_windows(const Connection& conn) {
  auto atoms = conn.atoms(kAtomNames);
  if (!atoms) return std::unexpected(atoms.error());
  const auto& a = *atoms;
  // Without a live manager the lists on the root may be stale, so they are not even read.
  if (!live_window_manager(conn, a[kWmCheck])) return viewable_root_children(conn);
  auto stacking_cookie = ask(conn, conn.root(), a[kClientListStacking], XCB_ATOM_WINDOW, 1u << 16);
  auto list_cookie = ask(conn, conn.root(), a[kClientList], XCB_ATOM_WINDOW, 1u << 16);
  auto stacking = property_reply(conn, stacking_cookie);
  auto list = property_reply(conn, list_cookie);
  // An absent property has no type and falls through to the plain list; a present but empty one is
  // a valid answer and returns no windows.
  if (stacking.value && stacking.value->type == XCB_ATOM_WINDOW) {
    auto ids = windows_of(*stacking.value);
    std::reverse(ids.begin(), ids.end());  // bottom to top in the property
    return ids;
  }
  // The plain list is in no stacking order, so it is returned as it stands.
  if (list.value) return windows_of(*list.value);
  return std::unexpected(list.error);
}

// Returns one entry for each id, in the order given, even for windows that no longer exist:
// callers find the failure in the fields.
std::vector<WindowDetails> describe_windows(const Connection& conn, const std::vector<xcb_window_t>& ids) {
  std::vector<WindowDetails> out;
  out.reserve(ids.size());
  auto atoms = conn.atoms(kAtomNames);
  if (!atoms) {
    // Without the atoms nothing can be asked, so title, name and rectangle all carry the same
    // error and the window counts as off screen.
    for (auto id : ids) {
      out.push_back({id, std::unexpected(atoms.error()), std::unexpected(atoms.error()), std::unexpected(atoms.error()),
                     false, std::nullopt});
    }
    return out;
  }
  const auto& a = *atoms;
  struct Cookies {
    xcb_get_property_cookie_t net_name, wm_name, wm_class, extents, state, desktop, pid;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
    xcb_get_window_attributes_cookie_t attributes;
  };
  // Every request first, then every reply: one round trip for the whole list.
  auto current_desktop_cookie = ask(conn, conn.root(), a[kCurrentDesktop], XCB_ATOM_CARDINAL, 1);
  std::vector<Cookies> cookies;
  cookies.reserve(ids.size());
  for (auto id : ids) {
    // The initializers follow the member order of Cookies. Seven of them have the same type, so a
    // swapped pair would still compile.
    cookies.push_back(Cookies{
        ask(conn, id, a[kWmName], a[kUtf8String], kMaxPropertyLongs),
        ask(conn, id, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, kMaxPropertyLongs),
        ask(conn, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 1024),
        ask(conn, id, a[kFrameExtents], XCB_ATOM_CARDINAL, 4),
        ask(conn, id, a[kWmState], XCB_ATOM_ATOM, 64),
        ask(conn, id, a[kWmDesktop], XCB_ATOM_CARDINAL, 1),
        ask(conn, id, a[kWmPid], XCB_ATOM_CARDINAL, 1),
        xcb_get_geometry(conn.get(), id),
        xcb_translate_coordinates(conn.get(), id, conn.root(), 0, 0),
        xcb_get_window_attributes(conn.get(), id),
    });
  }
  const auto current_desktop = cardinal_of(property_reply(conn, current_desktop_cookie));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto& c = cookies[i];
    WindowDetails d{ids[i], std::string(), std::string(), Rect{}, true, std::nullopt};
    auto net_name = property_reply(conn, c.net_name);
    auto wm_name = property_reply(conn, c.wm_name);
    auto wm_class = property_reply(conn, c.wm_class);
    auto extents = property_reply(conn, c.extents);
    auto state = property_reply(conn, c.state);
    auto desktop = property_reply(conn, c.desktop);
    d.pid = cardinal_of(property_reply(conn, c.pid));
    xcb_generic_error_t* aerr = nullptr;
    auto attributes = own(xcb_get_window_attributes_reply(conn.get(), c.attributes, &aerr));
    std::free(aerr);
    // Iconified and other-workspace windows are unmapped by most managers; some keep them
    // mapped (for thumbnails) and say so in the hidden state or the desktop number.
    const auto on_desktop = cardinal_of(desktop);
    // Missing hints count in the window's favour: an unknown desktop on either side does not hide
    // it. A mapped window on desktop 2 while 0 is current is off screen; one with kAllDesktops is
    // not.
    d.on_screen = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                  !has_atom(state, a[kWmStateHidden]) &&
                  !(on_desktop && current_desktop && *on_desktop != kAllDesktops && *on_desktop != *current_desktop);
    xcb_generic_error_t* gerr = nullptr;
    auto geometry = own(xcb_get_geometry_reply(conn.get(), c.geometry, &gerr));
    auto geometry_error = own(gerr);
    xcb_generic_error_t* terr = nullptr;
    auto origin = own(xcb_translate_coordinates_reply(conn.get(), c.origin, &terr));
    auto origin_error = own(terr);

    // An error only if both requests failed; one reply is enough to settle the title, even as an
    // empty one.
    if (!net_name.value && !wm_name.value) {
      d.title = std::unexpected(wm_name.error);
    } else {
      d.title = title_from(net_name, wm_name, a[kUtf8String], a[kCompoundText]);
    }
    if (!wm_class.value) {
      d.app_name = std::unexpected(wm_class.error);
    } else {
      d.app_name = app_name_from(*wm_class.value);
    }
    if (!geometry || !origin) {
      // With two failures the geometry's error is reported; with no error at all the connection
      // was lost.
      const xcb_generic_error_t* e = geometry_error ? geometry_error.get() : origin_error.get();
      d.outer = std::unexpected(e ? error_text(*e) : std::string(kClosed));
    } else {
      std::uint32_t left = 0, right = 0, top = 0, bottom = 0;
      // Exactly four values in the order left, right, top, bottom. Anything else leaves zeros, so
      // a window without a frame hint is measured by its border alone.
      if (extents.value && extents.value->format == 32 && xcb_get_property_value_length(extents.value.get()) == 16) {
        std::uint32_t e[4];
        std::memcpy(e, xcb_get_property_value(extents.value.get()), sizeof e);
        left = e[0], right = e[1], top = e[2], bottom = e[3];
      }
      // The translated origin lies inside the border, so border and frame are taken off it and
      // added to the size. Origin 105,130, border 1, extents 4, 4, 25, 4 and size 800x600 give x =
      // 100, y = 104, width 810 and height 631. The 64-bit type keeps the mix of signed and
      // unsigned operands exact until the casts.
      const std::int64_t border = geometry->border_width;
      const std::int64_t x = origin->dst_x - border - left;
      const std::int64_t y = origin->dst_y - border - top;
      d.outer = Rect{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                     static_cast<std::uint32_t>(geometry->width + 2 * border + left + right),
                     static_cast<std::uint32_t>(geometry->height + 2 * border + top + bottom)};
    }
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace tindrel::platform::x11
