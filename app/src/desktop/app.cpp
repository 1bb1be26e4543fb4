/*
 * Builds the error text for an unknown command, passing its name through core::echoed.
 */
#include "desktop/app.hpp"

#include <fmt/format.h>

#include "core/utf8_prefix.hpp"

namespace tindrel::desktop {

std::string not_found_message(std::string_view command) {
  return fmt::format("Command {} not found", core::echoed(command));
}

}  // namespace tindrel::desktop
