#pragma once
// Provider key commands. Replies never carry a key in the clear.
#include <string>

#include "core/outcome.hpp"

namespace tindrel::credentials {
core::Outcome get_api_key();
core::Outcome get_claude_api_key();
core::Outcome save_api_key(const std::string& api_key);
core::Outcome save_claude_api_key(const std::string& api_key);
core::Outcome delete_api_key();
core::Outcome delete_claude_api_key();
core::Outcome remove_byok_key(const std::string& provider);
core::Outcome get_key_status();
core::Outcome get_credential_storage_status();
}  // namespace tindrel::credentials
