#pragma once
// The built front end as one blob linked into the program at build time (desktop/gtk).
#include <cstddef>
#include <span>

namespace tindrel::desktop {
std::span<const std::byte> embedded_web_table();
}  // namespace tindrel::desktop
