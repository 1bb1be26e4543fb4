#include "desktop/app.hpp"

#include <fmt/format.h>

namespace tindrel::desktop {

std::string not_found_message(std::string_view command) {
  return fmt::format("Command {} not found", command);
}

}  // namespace tindrel::desktop
