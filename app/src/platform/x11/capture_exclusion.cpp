#include "platform/x11/capture_exclusion.hpp"

#include <poll.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/shape.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace tindrel::platform::x11 {
namespace {

constexpr std::string_view kMarker = "_TINDREL_EXCLUDE_FROM_CAPTURE";
using Clock = std::chrono::steady_clock;

// Clients beneath redraw what was exposed in their next frame or so; a busy one may take
// longer, and the grab does not wait for it past the limit.
constexpr auto kQuiet = std::chrono::milliseconds(30);
constexpr auto kLimit = std::chrono::milliseconds(250);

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

// Which parts of the uncovered area the server has drawn again, in cells of 8 × 8 pixels.
class Coverage {
 public:
  explicit Coverage(std::vector<Box> boxes) : boxes_(std::move(boxes)) {
    for (const auto& b : boxes_) {
      cells_.emplace_back(static_cast<std::size_t>(((b.x1 - b.x0 + 7) / 8) * ((b.y1 - b.y0 + 7) / 8)), false);
      left_ += cells_.back().size();
    }
  }
  // A cell counts once a drawn box holds all of it.
  void drawn(Box d) {
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
      const Box& b = boxes_[i];
      const Box part = intersect(b, d);
      if (part.empty()) continue;
      const std::int64_t columns = (b.x1 - b.x0 + 7) / 8;
      for (std::int64_t cy = (part.y0 - b.y0) / 8; b.y0 + cy * 8 < part.y1; ++cy) {
        for (std::int64_t cx = (part.x0 - b.x0) / 8; b.x0 + cx * 8 < part.x1; ++cx) {
          const Box cell{b.x0 + cx * 8, b.y0 + cy * 8, std::min(b.x0 + cx * 8 + 8, b.x1),
                         std::min(b.y0 + cy * 8 + 8, b.y1)};
          if (cell.x0 < part.x0 || cell.y0 < part.y0 || cell.x1 > part.x1 || cell.y1 > part.y1) continue;
          auto bit = cells_[i].begin() + cy * columns + cx;
          if (!*bit) *bit = true, --left_;
        }
      }
    }
  }
  bool complete() const { return left_ == 0; }

 private:
  std::vector<Box> boxes_;
  std::vector<std::vector<bool>> cells_;
  std::size_t left_ = 0;
};

// Until the uncovered area has been drawn and the drawing has stopped for a moment.
std::chrono::microseconds wait_for_redraw(const Connection& conn, xcb_damage_damage_t damage, Coverage coverage) {
  const std::uint8_t notify = xcb_get_extension_data(conn.get(), &xcb_damage_id)->first_event + XCB_DAMAGE_NOTIFY;
  const auto start = Clock::now();
  auto last = start;
  while (true) {
    while (auto* ev = xcb_poll_for_event(conn.get())) {
      if ((ev->response_type & 0x7F) == notify) {
        const auto* d = reinterpret_cast<const xcb_damage_notify_event_t*>(ev);
        if (d->damage == damage) {
          coverage.drawn({d->area.x, d->area.y, std::int64_t{d->area.x} + d->area.width,
                          std::int64_t{d->area.y} + d->area.height});
          last = Clock::now();
        }
      }
      std::free(ev);
    }
    const auto now = Clock::now();
    if (xcb_connection_has_error(conn.get()) || now - start >= kLimit) break;
    if (coverage.complete() && now - last >= kQuiet) break;
    const auto until = coverage.complete() ? std::min(last + kQuiet, start + kLimit) : start + kLimit;
    pollfd p{xcb_get_file_descriptor(conn.get()), POLLIN, 0};
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    poll(&p, 1, static_cast<int>(std::max<std::int64_t>(ms, 1)));
  }
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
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
  if (owner != static_cast<std::uint32_t>(getpid())) return std::unexpected(std::string("not a window of this program"));
  const std::uint32_t on = 1;
  auto cookie = excluded ? xcb_change_property_checked(conn->get(), XCB_PROP_MODE_REPLACE, window, (*atoms)[0],
                                                       XCB_ATOM_CARDINAL, 32, 1, &on)
                         : xcb_delete_property_checked(conn->get(), window, (*atoms)[0]);
  if (auto error = own(xcb_request_check(conn->get(), cookie))) return std::unexpected(error_text(*error));
  return {};
}

HiddenForCapture HiddenForCapture::hide(const Connection& conn, Rect area) {
  HiddenForCapture out(&conn);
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
    auto attrs = own(xcb_get_window_attributes_reply(conn.get(), xcb_get_window_attributes(conn.get(), frame), nullptr));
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
  // With backing store the server keeps the window's picture while it is shaped away and puts
  // it back at once; else its client has to redraw it, which it can only do once the command
  // has returned the event loop to it.
  const bool keep_picture = conn.screen().backing_stores != XCB_BACKING_STORE_NOT_USEFUL;
  for (auto frame : frames) {
    Hidden h;
    h.frame = frame;
    if (keep_picture) {
      auto attrs =
          own(xcb_get_window_attributes_reply(conn.get(), xcb_get_window_attributes(conn.get(), frame), nullptr));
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
    xcb_shape_rectangles(conn.get(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, frame, 0, 0,
                         0, nullptr);
    out.hidden_.push_back(std::move(h));
  }
  xcb_flush(conn.get());
  if (damage_present) {
    out.waited_ = wait_for_redraw(conn, damage, Coverage(std::move(uncovered)));
    xcb_damage_destroy(conn.get(), damage);
  } else {
    // The server paints backgrounds before it answers; clients beneath are not waited for.
    std::free(xcb_get_input_focus_reply(conn.get(), xcb_get_input_focus(conn.get()), nullptr));
  }
  return out;
}

HiddenForCapture::HiddenForCapture(HiddenForCapture&& o) noexcept
    : conn_(o.conn_), hidden_(std::move(o.hidden_)), waited_(o.waited_) {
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
