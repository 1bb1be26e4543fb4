#pragma once
// Screen and window capture commands.
#include <cstdint>

#include "core/outcome.hpp"

namespace tindrel::capture {
core::Outcome list_screens();
core::Outcome list_windows();
core::Outcome capture_window(std::uint32_t window_id);
core::Outcome capture_fullscreen();
}  // namespace tindrel::capture
