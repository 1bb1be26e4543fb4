#pragma once
// Asks the maker's service for the latest released version.
#include <string>
#include <string_view>

#include "core/outcome.hpp"

namespace tindrel::shell {
core::Outcome check_latest_version();

// White space in the Unicode sense removed at both ends of UTF-8 text.
std::string trim_unicode_space(std::string_view text);
}  // namespace tindrel::shell
