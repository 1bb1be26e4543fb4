#pragma once
// The framework plugins, in the order they are initialised.
#include <memory>
#include <vector>

#include "desktop/builder.hpp"

namespace tindrel::shell {
std::vector<std::unique_ptr<desktop::Plugin>> framework_plugins();
}  // namespace tindrel::shell
