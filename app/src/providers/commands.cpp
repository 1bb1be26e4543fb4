/*
 * Runs the provider's key check through APP_HTTP_CLIENT against the public API base, and turns its
 * result into a command outcome: a null reply on success, otherwise a failure carrying the message
 * for the user.
 */
#include "providers/commands.hpp"

#include "core/http/clients.hpp"
#include "providers/calls.hpp"
#include "providers/public_bases.hpp"

namespace tindrel::providers {
namespace {

core::Outcome checked(std::expected<void, std::string> result) {
  if (!result) return core::fail(std::move(result.error()));
  return core::reply_null();
}

}  // namespace

core::Outcome validate_claude_api_key(const std::string& api_key) {
  return checked(check_key(Provider::Claude, api_key, core::http::APP_HTTP_CLIENT(), public_bases().anthropic_api));
}

core::Outcome validate_openai_api_key(const std::string& api_key) {
  return checked(check_key(Provider::OpenAI, api_key, core::http::APP_HTTP_CLIENT(), public_bases().openai_api));
}

}  // namespace tindrel::providers
