#pragma once
// The screenshot-mode flag: TDRL_SCREENSHOT_MODE is "1" or "true" in any letter case.
// Computed once per process.
#include <optional>
#include <string_view>

namespace tindrel::window {
bool screenshot_mode_from(std::optional<std::string_view> env_value);
bool SCREENSHOT_MODE();
}  // namespace tindrel::window
