#pragma once
// Asks the maker's service for the latest released version.
#include "core/outcome.hpp"

namespace tindrel::app_shell {
core::Outcome check_latest_version();
}  // namespace tindrel::app_shell
