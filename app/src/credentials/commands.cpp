#include "credentials/commands.hpp"

namespace tindrel::credentials {
core::Outcome get_api_key() { return core::not_available("get_api_key"); }
core::Outcome get_claude_api_key() { return core::not_available("get_claude_api_key"); }
core::Outcome save_api_key(const std::string&) { return core::not_available("save_api_key"); }
core::Outcome save_claude_api_key(const std::string&) { return core::not_available("save_claude_api_key"); }
core::Outcome delete_api_key() { return core::not_available("delete_api_key"); }
core::Outcome delete_claude_api_key() { return core::not_available("delete_claude_api_key"); }
core::Outcome remove_byok_key(const std::string&) { return core::not_available("remove_byok_key"); }
core::Outcome get_key_status() { return core::not_available("get_key_status"); }
core::Outcome get_credential_storage_status() { return core::not_available("get_credential_storage_status"); }
core::Outcome validate_claude_api_key(const std::string&) { return core::not_available("validate_claude_api_key"); }
core::Outcome validate_openai_api_key(const std::string&) { return core::not_available("validate_openai_api_key"); }
}  // namespace tindrel::credentials
