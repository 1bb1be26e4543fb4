#pragma once
// The framework plugins, in the order they are initialised.
#include <memory>
#include <string>
#include <vector>

#include "desktop/builder.hpp"

namespace tindrel::app_shell {
// `args`: this process's command line, for the single-instance hand-over.
std::vector<std::unique_ptr<desktop::Plugin>> framework_plugins(std::vector<std::string> args);
}  // namespace tindrel::app_shell
