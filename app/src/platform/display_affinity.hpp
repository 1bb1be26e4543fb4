#pragma once
// Whether other programs may capture a window's pixels. X11 has no such control: any client
// of the X server can read any window, so exclusion is refused with the system's
// "not supported" code and only the capturable state can be set. The program's own captures
// leave an excluded window out all the same (platform/x11/hidden_for_capture.hpp).
#include <cstdint>
#include <expected>

namespace tindrel::platform {

inline constexpr std::uint32_t WDA_NONE = 0x0;
inline constexpr std::uint32_t WDA_EXCLUDEFROMCAPTURE = 0x11;
inline constexpr std::uint32_t kErrorNotSupported = 50;

// The error is the system's code.
std::expected<void, std::uint32_t> set_window_display_affinity(std::uint64_t native_window, std::uint32_t affinity);

}  // namespace tindrel::platform
