#include "platform/x11/hidden_for_capture.hpp"

#include <poll.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/shape.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>

#include "platform/x11/grab.hpp"

namespace tindrel::platform::x11 {
namespace {

constexpr std::string_view kMarker = "_TINDREL_EXCLUDE_FROM_CAPTURE";
using Clock = std::chrono::steady_clock;

// Without damage reports from a compositing manager, the screen is read back this often.
constexpr auto kReadBackEvery = std::chrono::milliseconds(40);

bool extension_present(const Connection& conn, xcb_extension_t* ext) {
  const xcb_query_extension_reply_t* r = xcb_get_extension_data(conn.get(), ext);
  return r && r->present;
}

// The child of the root that holds `w`: the manager's frame, or the window itself.
xcb_window_t outermost(const Connection& conn, xcb_window_t w) {
  for (int depth = 0; depth < 16; ++depth) {
    auto tree = own(xcb_query_tree_reply(conn.get(), xcb_query_tree(conn.get(), w), nullptr));
    if (!tree || tree->parent == conn.root() || tree->parent == XCB_NONE) return w;
    w = tree->parent;
  }
  return w;
}

struct Box {
  std::int64_t x0, y0, x1, y1;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};
Box intersect(Box a, Box b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// What is still to be drawn of an area, to the pixel: each row's spans not drawn yet. Clients
// draw in pieces (a row, a glyph), so no piece need cover a coarser cell on its own.
class Coverage {
 public:
  void add(Box b) {
    if (b.empty()) return;
    for (std::int64_t y = b.y0; y < b.y1; ++y) {
      auto& spans = rows_[y];
      spans.emplace_back(b.x0, b.x1);
      std::sort(spans.begin(), spans.end());
      std::size_t out = 0;
      for (std::size_t k = 1; k < spans.size(); ++k) {
        if (spans[k].first <= spans[out].second) {
          spans[out].second = std::max(spans[out].second, spans[k].second);
        } else {
          spans[++out] = spans[k];
        }
      }
      spans.resize(out + 1);
    }
  }
  void drawn(Box d) {
    if (d.empty()) return;
    for (auto it = rows_.lower_bound(d.y0); it != rows_.end() && it->first < d.y1;) {
      Spans left;
      for (const auto& [a, b] : it->second) {
        if (b <= d.x0 || a >= d.x1) {
          left.emplace_back(a, b);
          continue;
        }
        if (a < d.x0) left.emplace_back(a, d.x0);
        if (b > d.x1) left.emplace_back(d.x1, b);
      }
      if (left.empty()) {
        it = rows_.erase(it);
      } else {
        it->second = std::move(left);
        ++it;
      }
    }
  }
  bool complete() const { return rows_.empty(); }

 private:
  using Spans = std::vector<std::pair<std::int64_t, std::int64_t>>;
  std::map<std::int64_t, Spans> rows_;
};

// A rectangle of the screen as the server has it now (root pixels, rows as sent, where the
// shared segment or the reply holds them). Empty when it cannot be read or its pixels are not
// whole bytes.
struct ScreenPatch {
  Box box{};
  std::size_t pixel_bytes = 0, stride = 0;
  Owned<xcb_get_image_reply_t> reply{nullptr, &std::free};
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
};

ScreenPatch read_patch_by_socket(const Connection& conn, Box box) {
  ScreenPatch out;
  out.box = box;
  const auto w = static_cast<std::uint16_t>(box.x1 - box.x0), h = static_cast<std::uint16_t>(box.y1 - box.y0);
  auto image = own(xcb_get_image_reply(
      conn.get(),
      xcb_get_image(conn.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, conn.root(), static_cast<std::int16_t>(box.x0),
                    static_cast<std::int16_t>(box.y0), w, h, ~0u),
      nullptr));
  if (!image || w == 0 || h == 0) return out;
  for (auto f = xcb_setup_pixmap_formats_iterator(xcb_get_setup(conn.get())); f.rem; xcb_format_next(&f)) {
    if (f.data->depth == image->depth && f.data->bits_per_pixel % 8 == 0) out.pixel_bytes = f.data->bits_per_pixel / 8u;
  }
  const auto length = static_cast<std::size_t>(xcb_get_image_data_length(image.get()));
  out.stride = length / h;
  if (out.pixel_bytes == 0 || out.stride < out.pixel_bytes * w) return out;
  out.bytes = xcb_get_image_data(image.get());
  out.size = length;
  out.reply = std::move(image);
  return out;
}

Area area_of(Box b) {
  return {static_cast<std::int16_t>(b.x0), static_cast<std::int16_t>(b.y0), static_cast<std::uint16_t>(b.x1 - b.x0),
          static_cast<std::uint16_t>(b.y1 - b.y0)};
}

// The read-backs of one hide: each area's picture before the hide in a place of its own of the
// shared segment and each later reading after them, when the segment can be had; else replies
// through the socket, whose copies of a large window cost more than the comparison.
class PatchReader {
 public:
  PatchReader(const Connection& conn, const std::vector<Box>& boxes)
      : conn_(&conn), boxes_(boxes), shared_(SharedReads::open(conn, room_for(boxes))) {
    if (shared_ && shared_->pixel_bytes() == 0) shared_.reset();
    std::size_t at = 0;
    for (const auto& b : boxes) {
      offsets_.push_back(at);
      at += shared_ ? shared_->stride(area_of(b).width) * area_of(b).height : 0;
    }
    scratch_ = at;
  }
  ScreenPatch before(std::size_t i) { return read(boxes_[i], offsets_[i]); }
  ScreenPatch now(const Box& box) { return read(box, scratch_); }

 private:
  ScreenPatch read(const Box& box, std::size_t offset) {
    if (!shared_) return read_patch_by_socket(*conn_, box);
    ScreenPatch out;
    out.box = box;
    const Area area = area_of(box);
    out.bytes = shared_->read(area, offset);
    if (!out.bytes) return out;
    out.pixel_bytes = shared_->pixel_bytes();
    out.stride = shared_->stride(area.width);
    out.size = out.stride * area.height;
    return out;
  }

  // Each area once and the largest again, in rows of up to 32 bits a pixel (each reading checks
  // its own room).
  static std::size_t room_for(const std::vector<Box>& boxes) {
    std::size_t all = 0, largest = 0;
    for (const auto& b : boxes) {
      const std::size_t bytes = std::size_t{area_of(b).width} * 4 * area_of(b).height;
      all += bytes, largest = std::max(largest, bytes);
    }
    return all + largest;
  }

  const Connection* conn_;
  std::vector<Box> boxes_;
  std::optional<SharedReads> shared_;
  std::vector<std::size_t> offsets_;
  std::size_t scratch_ = 0;
};

// Pixels of `n` bytes alike in two rows of `w` of them.
std::size_t same_pixels(const std::uint8_t* a, const std::uint8_t* b, std::size_t w, std::size_t n) {
  std::size_t same = 0;
  if (n == 4) {
    // Whole words, which the compiler compares many at a time.
    for (std::size_t x = 0; x < w; ++x) {
      std::uint32_t p, q;
      std::memcpy(&p, a + x * 4, 4);
      std::memcpy(&q, b + x * 4, 4);
      same += p == q;
    }
    return same;
  }
  for (std::size_t x = 0; x < w; ++x, a += n, b += n) same += std::memcmp(a, b, n) == 0;
  return same;
}

// Whether the screen still shows what it showed before the hide over most of the patch: the
// program's own picture, left there by a compositing manager that has not drawn the screen
// anew, or by a root window without a background. What lies beneath differs from the program's
// picture nearly everywhere (over a uniform colour it differs where the program drew anything).
bool still_shown(const ScreenPatch& before, const ScreenPatch& now) {
  if (before.size == 0 || now.size != before.size || now.stride != before.stride) return false;
  const auto w = static_cast<std::size_t>(before.box.x1 - before.box.x0);
  const auto h = static_cast<std::size_t>(before.box.y1 - before.box.y0);
  std::size_t same = 0;
  for (std::size_t y = 0; y < h; ++y) {
    same += same_pixels(before.bytes + y * before.stride, now.bytes + y * now.stride, w, before.pixel_bytes);
  }
  return same * 2 > w * h;
}

bool any_still_shown(PatchReader& reader, const std::vector<ScreenPatch>& before) {
  return std::any_of(before.begin(), before.end(),
                     [&](const ScreenPatch& p) { return still_shown(p, reader.now(p.box)); });
}

// A window beneath whose own client listens for Expose: what the server asks it to redraw is
// drawn by that client, after the server has painted the window's background (or nothing).
struct Watched {
  xcb_window_t id;
  std::int64_t x, y;   // its inside's origin on the screen
  std::uint32_t mask;  // this connection's own event mask on it, put back afterwards
};

// The windows under `boxes` (all but `skip` and theirs) that another client redraws on Expose,
// selected for Expose on this connection too, so that the grab learns what they were asked to draw.
std::vector<Watched> watch_exposures(const Connection& conn, const std::vector<xcb_window_t>& skip,
                                     const std::vector<Box>& boxes) {
  struct Node {
    xcb_window_t id;
    std::int64_t px, py;  // the parent's inside origin
  };
  std::vector<Watched> out;
  std::vector<Node> level{{conn.root(), 0, 0}};
  for (int depth = 0; depth < 8 && !level.empty(); ++depth) {
    std::vector<xcb_get_window_attributes_cookie_t> attrs;
    std::vector<xcb_get_geometry_cookie_t> geos;
    std::vector<xcb_query_tree_cookie_t> trees;
    for (const auto& n : level) {
      attrs.push_back(xcb_get_window_attributes(conn.get(), n.id));
      geos.push_back(xcb_get_geometry(conn.get(), n.id));
      trees.push_back(xcb_query_tree(conn.get(), n.id));
    }
    std::vector<Node> next;
    for (std::size_t i = 0; i < level.size(); ++i) {
      auto a = own(xcb_get_window_attributes_reply(conn.get(), attrs[i], nullptr));
      auto g = own(xcb_get_geometry_reply(conn.get(), geos[i], nullptr));
      auto t = own(xcb_query_tree_reply(conn.get(), trees[i], nullptr));
      if (!a || !g || !t || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) {
        continue;
      }
      const bool is_root = level[i].id == conn.root();
      const std::int64_t x = is_root ? 0 : level[i].px + g->x + g->border_width;
      const std::int64_t y = is_root ? 0 : level[i].py + g->y + g->border_width;
      const Box inside{x, y, x + g->width, y + g->height};
      const auto overlaps = [&](const Box& b) { return !intersect(b, inside).empty(); };
      if (std::none_of(boxes.begin(), boxes.end(), overlaps)) continue;
      // Another client's Expose: all clients' masks hold it while this one's does not. The root's
      // background is the server's to paint; a manager that listens there need not draw.
      if (!is_root && (a->all_event_masks & XCB_EVENT_MASK_EXPOSURE) &&
          !(a->your_event_mask & XCB_EVENT_MASK_EXPOSURE)) {
        const std::uint32_t mask = a->your_event_mask | XCB_EVENT_MASK_EXPOSURE;
        xcb_change_window_attributes(conn.get(), level[i].id, XCB_CW_EVENT_MASK, &mask);
        out.push_back({level[i].id, x, y, a->your_event_mask});
      }
      const xcb_window_t* kids = xcb_query_tree_children(t.get());
      for (int k = 0; k < xcb_query_tree_children_length(t.get()); ++k) {
        if (std::find(skip.begin(), skip.end(), kids[k]) == skip.end()) next.push_back({kids[k], x, y});
      }
    }
    level = std::move(next);
  }
  return out;
}

void unwatch(const Connection& conn, const std::vector<Watched>& watched) {
  for (const auto& w : watched) xcb_change_window_attributes(conn.get(), w.id, XCB_CW_EVENT_MASK, &w.mask);
}

// A compositing manager draws the screen from the windows' own pictures, in its own time.
bool composited(const Connection& conn) {
  int number = 0;
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(conn.get())); it.rem; xcb_screen_next(&it), ++number) {
    if (it.data->root == conn.root()) break;
  }
  const std::string name = "_NET_WM_CM_S" + std::to_string(number);
  const std::array<std::string_view, 1> names = {name};
  auto atoms = conn.atoms(names);
  if (!atoms) return false;
  auto owner = own(
      xcb_get_selection_owner_reply(conn.get(), xcb_get_selection_owner(conn.get(), (*atoms)[0]), nullptr));
  return owner && owner->owner != XCB_NONE;
}

// Until what the server draws itself is on the screen and every part a client beneath was asked
// to redraw has been drawn since it was asked. `synced` is a request after the shapes: by its
// reply the server has painted backgrounds and kept pictures and sent every Expose the shapes
// caused (events from before it come first on the wire). Damage from before `since` (the first
// shape) is left out: the damage's first report names the whole screen.
// Under a compositing manager, which tells nobody when it has drawn, the screen is read back
// after each damage in the hidden areas (and now and then without) until it no longer shows
// what it showed before the hide. Either way the end is checked against that picture: false
// when the screen still shows it (the limit passed first, or a root without a background).
bool wait_for_redraw(const Connection& conn, xcb_damage_damage_t damage, bool composited, Clock::duration longest,
                     const std::vector<Watched>& watched, PatchReader& reader, const std::vector<ScreenPatch>& before,
                     std::uint32_t since, xcb_get_input_focus_cookie_t synced) {
  const std::uint8_t notify = xcb_get_extension_data(conn.get(), &xcb_damage_id)->first_event + XCB_DAMAGE_NOTIFY;
  const auto start = Clock::now();
  const auto limit = start + longest;
  auto next_read = start;
  bool drawn_since_read = false;
  Coverage asked;  // what clients were asked to redraw and have not yet, on the screen
  bool sync_seen = false;
  bool left_out = false;
  while (true) {
    if (!sync_seen) {
      void* reply = nullptr;
      xcb_generic_error_t* error = nullptr;
      if (xcb_poll_for_reply(conn.get(), synced.sequence, &reply, &error)) {
        sync_seen = true;
        std::free(reply);
        std::free(error);
      }
    }
    while (auto* ev = xcb_poll_for_event(conn.get())) {
      const std::uint8_t type = ev->response_type & 0x7F;
      if (ev->full_sequence < since) {
        // before the shapes
      } else if (type == notify) {
        const auto* d = reinterpret_cast<const xcb_damage_notify_event_t*>(ev);
        if (d->damage == damage) {
          const Box area{d->area.x, d->area.y, std::int64_t{d->area.x} + d->area.width,
                         std::int64_t{d->area.y} + d->area.height};
          asked.drawn(area);
          drawn_since_read = drawn_since_read || std::any_of(before.begin(), before.end(), [&](const ScreenPatch& p) {
                               return !intersect(p.box, area).empty();
                             });
        }
      } else if (type == XCB_EXPOSE) {
        const auto* e = reinterpret_cast<const xcb_expose_event_t*>(ev);
        auto w = std::find_if(watched.begin(), watched.end(), [&](const Watched& x) { return x.id == e->window; });
        if (w != watched.end()) asked.add({w->x + e->x, w->y + e->y, w->x + e->x + e->width, w->y + e->y + e->height});
      }
      std::free(ev);
    }
    auto now = Clock::now();
    if (xcb_connection_has_error(conn.get())) break;
    if (sync_seen && asked.complete() && (!composited || drawn_since_read || now >= next_read)) {
      left_out = !any_still_shown(reader, before);
      if (left_out || !composited) break;
      drawn_since_read = false;
      now = Clock::now();
      next_read = now + kReadBackEvery;
    }
    if (now >= limit) {
      left_out = sync_seen && !any_still_shown(reader, before);
      break;
    }
    const auto until = composited && sync_seen && asked.complete() ? std::min(next_read, limit) : limit;
    pollfd p{xcb_get_file_descriptor(conn.get()), POLLIN, 0};
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    poll(&p, 1, static_cast<int>(std::max<std::int64_t>(ms, 1)));
  }
  if (!sync_seen) {
    // Its reply must not be left for a later request's reader.
    std::free(xcb_get_input_focus_reply(conn.get(), synced, nullptr));
  }
  return left_out;
}

// The frame's own opacity, to put back: its property, or none. Set to fully transparent.
SavedOpacity make_transparent(const Connection& conn, xcb_window_t frame, xcb_atom_t atom) {
  SavedOpacity saved;
  saved.atom = atom;
  auto r = own(xcb_get_property_reply(conn.get(), xcb_get_property(conn.get(), 0, frame, atom, XCB_ATOM_CARDINAL, 0, 1),
                                      nullptr));
  if (r && r->format == 32 && xcb_get_property_value_length(r.get()) == 4) {
    std::uint32_t v = 0;
    std::memcpy(&v, xcb_get_property_value(r.get()), 4);
    saved.value = v;
  }
  const std::uint32_t none = 0;
  xcb_change_property(conn.get(), XCB_PROP_MODE_REPLACE, frame, atom, XCB_ATOM_CARDINAL, 32, 1, &none);
  return saved;
}

void put_back_opacity(const Connection& conn, xcb_window_t frame, const SavedOpacity& saved) {
  if (saved.value) {
    xcb_change_property(conn.get(), XCB_PROP_MODE_REPLACE, frame, saved.atom, XCB_ATOM_CARDINAL, 32, 1, &*saved.value);
  } else {
    xcb_delete_property(conn.get(), frame, saved.atom);
  }
}

}  // namespace

Result<void> mark_excluded_from_capture(xcb_window_t window, bool excluded) {
  auto conn = Connection::open();
  if (!conn) return std::unexpected(conn.error());
  const std::array<std::string_view, 2> names = {kMarker, "_NET_WM_PID"};
  auto atoms = conn->atoms(names);
  if (!atoms) return std::unexpected(atoms.error());
  // Only a window of this process: an id from elsewhere must not change another program's window.
  auto pid = own(xcb_get_property_reply(
      conn->get(), xcb_get_property(conn->get(), 0, window, (*atoms)[1], XCB_ATOM_CARDINAL, 0, 1), nullptr));
  std::uint32_t owner = 0;
  if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) == 4) {
    std::memcpy(&owner, xcb_get_property_value(pid.get()), 4);
  }
  if (owner != static_cast<std::uint32_t>(getpid()))
    return std::unexpected(std::string("not a window of this program"));
  const std::uint32_t on = 1;
  auto cookie = excluded ? xcb_change_property_checked(conn->get(), XCB_PROP_MODE_REPLACE, window, (*atoms)[0],
                                                       XCB_ATOM_CARDINAL, 32, 1, &on)
                         : xcb_delete_property_checked(conn->get(), window, (*atoms)[0]);
  if (auto error = own(xcb_request_check(conn->get(), cookie))) return std::unexpected(error_text(*error));
  return {};
}

HiddenForCapture HiddenForCapture::hide(const Connection& conn, Rect area, RedrawWait wait) {
  HiddenForCapture out(&conn);
  // What an earlier capture left queued (an Expose after its wait) would be waited for again.
  while (auto* ev = xcb_poll_for_event(conn.get())) std::free(ev);
  if (!extension_present(conn, &xcb_shape_id)) return out;
  auto ids = list_top_level_windows(conn);
  if (!ids || ids->empty()) return out;
  const std::array<std::string_view, 1> names = {kMarker};
  auto atoms = conn.atoms(names);
  if (!atoms) return out;
  std::vector<xcb_get_property_cookie_t> marks;
  for (auto id : *ids) marks.push_back(xcb_get_property(conn.get(), 0, id, (*atoms)[0], XCB_ATOM_CARDINAL, 0, 1));
  std::vector<xcb_window_t> marked;
  for (std::size_t i = 0; i < ids->size(); ++i) {
    auto r = own(xcb_get_property_reply(conn.get(), marks[i], nullptr));
    if (r && r->format == 32 && xcb_get_property_value_length(r.get()) == 4) marked.push_back((*ids)[i]);
  }
  if (marked.empty()) return out;

  const Box wanted{area.x, area.y, std::int64_t{area.x} + area.width, std::int64_t{area.y} + area.height};
  const Box screen{0, 0, conn.screen().width_in_pixels, conn.screen().height_in_pixels};
  std::vector<Box> uncovered;
  std::vector<xcb_window_t> frames;
  for (auto id : marked) {
    const xcb_window_t frame = outermost(conn, id);
    auto attrs = own(
        xcb_get_window_attributes_reply(conn.get(), xcb_get_window_attributes(conn.get(), frame), nullptr));
    auto geo = own(xcb_get_geometry_reply(conn.get(), xcb_get_geometry(conn.get(), frame), nullptr));
    if (!attrs || !geo || attrs->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    // Shaped to nothing (mapped, not shown yet) it covers nothing; putting that shape back
    // after the grab would hide it again if it was shown meanwhile.
    auto extents = own(xcb_shape_query_extents_reply(conn.get(), xcb_shape_query_extents(conn.get(), frame), nullptr));
    if (extents && extents->bounding_shaped &&
        (extents->bounding_shape_extents_width == 0 || extents->bounding_shape_extents_height == 0)) {
      continue;
    }
    const Box box = intersect(intersect(Box{geo->x, geo->y, std::int64_t{geo->x} + geo->width + 2 * geo->border_width,
                                            std::int64_t{geo->y} + geo->height + 2 * geo->border_width},
                                        wanted),
                              screen);
    if (box.empty() || std::find(frames.begin(), frames.end(), frame) != frames.end()) continue;
    frames.push_back(frame);
    uncovered.push_back(box);
  }
  if (frames.empty()) return out;

  const bool damage_present = extension_present(conn, &xcb_damage_id);
  xcb_damage_damage_t damage = 0;
  if (damage_present) {
    std::free(xcb_damage_query_version_reply(conn.get(), xcb_damage_query_version(conn.get(), 1, 1), nullptr));
    damage = xcb_generate_id(conn.get());
    xcb_damage_create(conn.get(), damage, conn.root(), XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
  }
  const std::vector<Watched> watched = damage_present ? watch_exposures(conn, frames, uncovered)
                                                      : std::vector<Watched>{};
  const bool composited_screen = composited(conn);
  // What the screen shows there now, to tell afterwards whether it still does.
  PatchReader reader(conn, uncovered);
  std::vector<ScreenPatch> before;
  for (std::size_t i = 0; i < uncovered.size(); ++i) before.push_back(reader.before(i));
  std::optional<xcb_atom_t> opacity;
  if (composited_screen) {
    const std::array<std::string_view, 1> opacity_name = {"_NET_WM_WINDOW_OPACITY"};
    if (auto a = conn.atoms(opacity_name)) opacity = (*a)[0];
  }
  // With backing store the server keeps the window's picture while it is shaped away and puts
  // it back at once; else its client has to redraw it, which it can only do once the command
  // has returned the event loop to it.
  const bool keep_picture = conn.screen().backing_stores != XCB_BACKING_STORE_NOT_USEFUL;
  std::uint32_t first_shape = 0;
  for (auto frame : frames) {
    Hidden h;
    h.frame = frame;
    if (keep_picture) {
      auto attrs = own(
          xcb_get_window_attributes_reply(conn.get(), xcb_get_window_attributes(conn.get(), frame), nullptr));
      h.backing_store = attrs ? attrs->backing_store : std::uint8_t{XCB_BACKING_STORE_NOT_USEFUL};
      if (h.backing_store == XCB_BACKING_STORE_NOT_USEFUL) {
        const std::uint32_t when_mapped = XCB_BACKING_STORE_WHEN_MAPPED;
        xcb_change_window_attributes(conn.get(), frame, XCB_CW_BACKING_STORE, &when_mapped);
        h.backing_store_set = true;
      }
    }
    auto extents = own(xcb_shape_query_extents_reply(conn.get(), xcb_shape_query_extents(conn.get(), frame), nullptr));
    h.was_shaped = extents && extents->bounding_shaped;
    if (h.was_shaped) {
      auto rects = own(xcb_shape_get_rectangles_reply(
          conn.get(), xcb_shape_get_rectangles(conn.get(), frame, XCB_SHAPE_SK_BOUNDING), nullptr));
      if (!rects) continue;  // its shape could not be kept: leave it as it is
      h.ordering = rects->ordering;
      const auto* r = xcb_shape_get_rectangles_rectangles(rects.get());
      h.shape.assign(r, r + xcb_shape_get_rectangles_rectangles_length(rects.get()));
    }
    // A compositing manager draws the window from its own picture and may keep drawing it
    // over its old shape; made fully transparent, it draws nothing of it.
    if (opacity) h.opacity = make_transparent(conn, frame, *opacity);
    const auto shaped = xcb_shape_rectangles(conn.get(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                                             XCB_CLIP_ORDERING_UNSORTED, frame, 0, 0, 0, nullptr);
    if (out.hidden_.empty()) first_shape = shaped.sequence;
    out.hidden_.push_back(std::move(h));
  }
  const auto started = Clock::now();
  if (damage_present) {
    const auto synced = xcb_get_input_focus(conn.get());
    xcb_flush(conn.get());
    out.left_out_ = wait_for_redraw(conn, damage, composited_screen,
                                    composited_screen ? wait.composited : wait.by_clients, watched, reader, before,
                                    first_shape, synced);
    unwatch(conn, watched);
    xcb_damage_destroy(conn.get(), damage);
  } else {
    // The server paints backgrounds before it answers; clients beneath are not waited for.
    std::free(xcb_get_input_focus_reply(conn.get(), xcb_get_input_focus(conn.get()), nullptr));
    out.left_out_ = !any_still_shown(reader, before);
  }
  out.waited_ = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
  return out;
}

HiddenForCapture::HiddenForCapture(HiddenForCapture&& o) noexcept
    : conn_(o.conn_), hidden_(std::move(o.hidden_)), waited_(o.waited_), left_out_(o.left_out_) {
  o.hidden_.clear();
}

void HiddenForCapture::restore() {
  if (hidden_.empty()) return;
  for (const auto& h : hidden_) {
    if (h.was_shaped) {
      xcb_shape_rectangles(conn_->get(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, h.ordering, h.frame, 0, 0,
                           static_cast<std::uint32_t>(h.shape.size()), h.shape.data());
    } else {
      xcb_shape_mask(conn_->get(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, h.frame, 0, 0, XCB_NONE);
    }
    // The reverse of the hide: the opacity last, once the shape is whole again. Put back first,
    // a compositing manager that lagged behind at times kept drawing the window transparent.
    if (h.opacity) put_back_opacity(*conn_, h.frame, *h.opacity);
    if (h.backing_store_set) {
      const std::uint32_t previous = h.backing_store;
      xcb_change_window_attributes(conn_->get(), h.frame, XCB_CW_BACKING_STORE, &previous);
    }
  }
  hidden_.clear();
  // A round trip, not just a flush: the next capture may come on another connection, and the
  // server may serve that one first; it would then keep the empty shape as the one to put back.
  std::free(xcb_get_input_focus_reply(conn_->get(), xcb_get_input_focus(conn_->get()), nullptr));
}

HiddenForCapture::~HiddenForCapture() { restore(); }

}  // namespace tindrel::platform::x11
