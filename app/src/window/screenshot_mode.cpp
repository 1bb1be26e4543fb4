/*
 * Decides the flag from the environment at the first call and keeps it; an unset variable or other
 * text, such as "yes", gives false.
 */
#include "window/screenshot_mode.hpp"

#include <cstdlib>

#include "core/ascii.hpp"

namespace tindrel::window {

bool screenshot_mode_from(std::optional<std::string_view> v) {
  if (!v) return false;
  if (*v == "1") return true;
  return core::ascii_iequal(*v, "true");
}

bool SCREENSHOT_MODE() {
  static const bool flag = [] {
    const char* v = std::getenv("TDRL_SCREENSHOT_MODE");
    return screenshot_mode_from(v ? std::optional<std::string_view>(v) : std::nullopt);
  }();
  return flag;
}

}  // namespace tindrel::window
