#pragma once
// Screen and window capture commands. The forms without a facility use the desktop's.
#include <cstdint>

#include "capture/facility.hpp"
#include "core/outcome.hpp"

namespace tindrel::capture {
core::Outcome list_screens();
core::Outcome list_windows();
core::Outcome capture_window(std::uint32_t window_id);
core::Outcome capture_fullscreen();

core::Outcome list_screens(CaptureFacility& facility);
core::Outcome list_windows(CaptureFacility& facility);
core::Outcome capture_window(CaptureFacility& facility, std::uint32_t window_id);
core::Outcome capture_fullscreen(CaptureFacility& facility);
}  // namespace tindrel::capture
