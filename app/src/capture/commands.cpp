#include "capture/commands.hpp"

namespace tindrel::capture {
core::Outcome list_screens() { return core::not_available("list_screens"); }
core::Outcome list_windows() { return core::not_available("list_windows"); }
core::Outcome capture_window(std::uint32_t) { return core::not_available("capture_window"); }
core::Outcome capture_fullscreen() { return core::not_available("capture_fullscreen"); }
}  // namespace tindrel::capture
