#pragma once
// What the running window manager says it does (EWMH _NET_SUPPORTED).
#include <optional>

#include "platform/x11/connection.hpp"

namespace tindrel::platform::x11 {

// Whether the window manager keeps a window above the others when asked: none when no EWMH
// window manager runs (or its answer cannot be read).
std::optional<bool> window_manager_keeps_above(const Connection& conn);

}  // namespace tindrel::platform::x11
