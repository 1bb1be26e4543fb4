#include "window/screenshot_mode.hpp"

#include <cstdlib>

namespace tindrel::window {

bool screenshot_mode_from(std::optional<std::string_view> v) {
  if (!v) return false;
  if (*v == "1") return true;
  if (v->size() != 4) return false;
  constexpr std::string_view kTrue = "true";
  for (std::size_t i = 0; i < 4; ++i) {
    char c = (*v)[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kTrue[i]) return false;
  }
  return true;
}

bool SCREENSHOT_MODE() {
  static const bool flag = [] {
    const char* v = std::getenv("TDRL_SCREENSHOT_MODE");
    return screenshot_mode_from(v ? std::optional<std::string_view>(v) : std::nullopt);
  }();
  return flag;
}

}  // namespace tindrel::window
