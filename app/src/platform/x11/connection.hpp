#pragma once
// One XCB connection to the X server named by $DISPLAY, closed when the value goes. Each
// capture command opens its own, so nothing is kept between commands.
#include <xcb/xcb.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tindrel::platform::x11 {

template <class T>
using Result = std::expected<T, std::string>;

class Connection {
 public:
  // `display_name` null: $DISPLAY.
  static Result<Connection> open(const char* display_name = nullptr);

  xcb_connection_t* get() const { return conn_.get(); }
  const xcb_screen_t& screen() const { return *screen_; }
  xcb_window_t root() const { return screen_->root; }

  // Atoms of the names, in order; one round trip for all of them.
  Result<std::vector<xcb_atom_t>> atoms(std::span<const std::string_view> names) const;

 private:
  struct Closer {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
  };
  std::unique_ptr<xcb_connection_t, Closer> conn_;
  const xcb_screen_t* screen_ = nullptr;
};

// Owns a reply or an error that XCB allocated.
template <class T>
using Owned = std::unique_ptr<T, decltype(&std::free)>;
template <class T>
Owned<T> own(T* p) {
  return Owned<T>(p, &std::free);
}

// "BadWindow (request 20)" and the like, for messages.
std::string error_text(const xcb_generic_error_t& e);

}  // namespace tindrel::platform::x11
