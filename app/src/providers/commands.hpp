#pragma once
// The key check commands: a typed key is checked against its provider before it is saved.
#include <string>

#include "core/outcome.hpp"

namespace tindrel::providers {
core::Outcome validate_claude_api_key(const std::string& api_key);
core::Outcome validate_openai_api_key(const std::string& api_key);
}  // namespace tindrel::providers
