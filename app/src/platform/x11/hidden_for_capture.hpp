#pragma once
// The program's own windows that its captures leave out. X11 cannot keep other clients from
// reading a window, but the program's own grabs can: the window carries a property saying so
// (found again by every capture, nothing kept between them), and for the grab it is shaped to
// nothing (and made transparent to a compositing manager) until the screen is seen to show
// what it covered: drawn by the server and the clients beneath, or by the compositing manager.
#include <chrono>
#include <optional>
#include <vector>

#include "platform/x11/connection.hpp"
#include "platform/x11/windows.hpp"

namespace tindrel::platform::x11 {

// Over a connection of its own.
Result<void> mark_excluded_from_capture(xcb_window_t window, bool excluded);

// A frame's _NET_WM_WINDOW_OPACITY before a capture made it transparent: none, or its value.
struct SavedOpacity {
  xcb_atom_t atom = 0;
  std::optional<std::uint32_t> value;
};

// How long a capture waits for the screen to show what its hidden windows covered.
struct RedrawWait {
  // Past this the grab goes on without waiting for a client beneath that has not redrawn what
  // it was asked to (a busy or hung program).
  std::chrono::milliseconds by_clients{250};
  // A compositing manager draws the screen in its own time, and on a busy machine late: past
  // this the grab goes on with what the screen shows.
  std::chrono::milliseconds composited{1500};
};

class HiddenForCapture {
 public:
  // Hides the marked windows that overlap `area` (screen coordinates); none: nothing to do.
  static HiddenForCapture hide(const Connection& conn, Rect area, RedrawWait wait = {});
  HiddenForCapture(HiddenForCapture&&) noexcept;
  HiddenForCapture& operator=(HiddenForCapture&&) = delete;
  ~HiddenForCapture();
  // Gives the windows their shape back (also on destruction).
  void restore();

  bool hid_any() const { return !hidden_.empty(); }
  std::chrono::microseconds waited() const { return waited_; }
  // False when the screen still showed the hidden windows' picture when the wait ended: a
  // compositing manager that had not drawn the screen anew in time, or a root window without
  // a background beneath them. The grab then shows them.
  bool left_out() const { return left_out_; }

 private:
  struct Hidden {
    xcb_window_t frame = 0;
    bool was_shaped = false;
    std::uint8_t ordering = 0;
    std::vector<xcb_rectangle_t> shape;  // the bounding shape to put back, when there was one
    std::uint8_t backing_store = 0;      // its own setting, put back when it was changed
    bool backing_store_set = false;
    std::optional<SavedOpacity> opacity;  // under a compositing manager
  };
  explicit HiddenForCapture(const Connection* conn) : conn_(conn) {}
  const Connection* conn_;
  std::vector<Hidden> hidden_;
  std::chrono::microseconds waited_{0};
  bool left_out_ = true;
};

}  // namespace tindrel::platform::x11
