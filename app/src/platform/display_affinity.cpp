#include "platform/display_affinity.hpp"

#include "platform/x11/hidden_for_capture.hpp"

namespace tindrel::platform {

std::expected<void, std::uint32_t> set_window_display_affinity(std::uint64_t native_window, std::uint32_t affinity) {
  // The program's own captures honour the mark; other programs cannot be kept out.
  (void)x11::mark_excluded_from_capture(static_cast<xcb_window_t>(native_window), affinity != WDA_NONE);
  if (affinity == WDA_NONE) return {};
  return std::unexpected(kErrorNotSupported);
}

}  // namespace tindrel::platform
