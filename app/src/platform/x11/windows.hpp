#pragma once
// Top-level windows: the window manager's client list when a live EWMH manager runs (its
// _NET_SUPPORTING_WM_CHECK window names itself), else the viewable, not override-redirect
// children of the root. Topmost first. Their properties are fetched in one batch.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/x11/connection.hpp"

namespace tindrel::platform::x11 {

struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct WindowDetails {
  xcb_window_t id = 0;
  Result<std::string> title;         // _NET_WM_NAME, else WM_NAME (UTF-8, COMPOUND_TEXT or Latin-1)
  Result<std::string> app_name;      // class part of WM_CLASS, else its instance part
  Result<Rect> outer;                // the client with its border and the manager's frame extents
  bool on_screen = false;            // viewable, not hidden, on the current workspace
  std::optional<std::uint32_t> pid;  // _NET_WM_PID, when the client set it
};

Result<std::vector<xcb_window_t>> list_top_level_windows(const Connection& conn);

// One entry per id, in order; a window that is gone has errors in its fields.
std::vector<WindowDetails> describe_windows(const Connection& conn, const std::vector<xcb_window_t>& ids);

}  // namespace tindrel::platform::x11
