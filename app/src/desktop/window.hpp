#pragma once
// A window of the application, found by its label. Implemented over GTK in desktop/gtk and in
// memory by tests. Changes requested from a worker thread are posted to the event loop without
// waiting; queries wait for the event loop's answer.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace tindrel::desktop {

template <class T>
using Result = std::expected<T, std::string>;

struct Monitor {
  std::string name;
  std::int32_t x = 0;  // physical pixels
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double scale_factor = 1.0;
  // The part not taken by panels and docks, physical pixels.
  struct Area {
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
  } work_area;
};

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;

  virtual Result<void> show() = 0;
  virtual Result<void> hide() = 0;
  virtual Result<bool> is_visible() = 0;
  virtual Result<void> set_focus() = 0;
  virtual Result<void> unminimize() = 0;
  virtual Result<void> set_always_on_top(bool on_top) = 0;
  virtual Result<void> set_position(double logical_x, double logical_y) = 0;
  virtual Result<void> set_size(double logical_width, double logical_height) = 0;
  virtual Result<std::optional<Monitor>> current_monitor() = 0;
  virtual Result<std::optional<Monitor>> primary_monitor() = 0;
  virtual Result<void> set_background_color(Rgba color) = 0;
  // Whether the window draws through a visual with an alpha channel (its layered style);
  // capture tools may record such a window wrongly.
  virtual Result<bool> has_alpha_visual() { return false; }
  // Gives the window the screen's plain visual; only before the window is first realised.
  virtual Result<void> drop_alpha_visual() { return {}; }
  // Whether the window's pages see a dark colour-scheme preference (prefers-color-scheme).
  virtual Result<bool> prefers_dark_appearance() { return false; }
  // The native window id (an X11 window), for platform calls such as capture exclusion.
  virtual Result<std::uint64_t> native_handle() = 0;
  // For a picture of the screen that must not show the window (on the event loop's thread
  // only): takes it off the screen, the display server having seen it go; false when it was
  // not shown. `return_after_capture` puts it back where it was.
  virtual Result<bool> withdraw_for_capture() { return false; }
  virtual Result<void> return_after_capture() { return {}; }
};

}  // namespace tindrel::desktop
