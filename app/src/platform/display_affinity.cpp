#include "platform/display_affinity.hpp"

namespace tindrel::platform {

std::expected<void, std::uint32_t> set_window_display_affinity(std::uint64_t, std::uint32_t affinity) {
  if (affinity == WDA_NONE) return {};  // every X11 window can be captured already
  return std::unexpected(kErrorNotSupported);
}

}  // namespace tindrel::platform
