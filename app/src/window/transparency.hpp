#pragma once
#include <cstdint>

namespace tindrel::window {
// Opacity of a transparency step: 0 is opaque, each step takes a tenth away.
inline double opacity_for_step(std::uint8_t step) { return 1.0 + static_cast<double>(step) * -0.1; }
}  // namespace tindrel::window
