#pragma once
// The built front end, embedded into the program at build time (see desktop/gtk).
#include <optional>
#include <string_view>

#include "desktop/builder.hpp"

namespace tindrel::desktop {
std::optional<Asset> find_web_asset(std::string_view path);
}  // namespace tindrel::desktop
