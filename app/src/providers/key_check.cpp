/*
 * Checks the form of a key before a probe and turns the probe's outcome into a message for the
 * user. A provider's check_key calls check_form first, then network_message if no response came,
 * or common_status if one did.
 */
#include "providers/key_check.hpp"

#include <fmt/format.h>

namespace tindrel::providers {
namespace {

using core::http::FailureKind;

// A line break in a key would add headers of its own to the probe.
bool header_safe(std::string_view key) {
  // The bytes are read as unsigned char because a plain char may be signed: 0xE2 would then be
  // negative and count as a control character.
  for (unsigned char c : key)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

}  // namespace

std::string network_message(const core::http::Failure& f, std::string_view api_name) {
  switch (f.kind) {
    case FailureKind::Timeout: return "Connection timed out. Please check your internet connection.";
    case FailureKind::Dns:
    case FailureKind::Connect:
    case FailureKind::Tls:
      return fmt::format("Failed to connect to {} API. Please check your internet connection.", api_name);
    case FailureKind::InvalidRequest:
    // These two kinds have no advice of their own and fall through to the general message with the
    // failure's text.
    case FailureKind::Transport: break;
  }
  return fmt::format("Network error: {}", f.text);
}

std::expected<void, std::string> check_form(const std::string& key, const KeyForm& form) {
  // A control character counts as a format fault only when the key is long enough. With a minimum
  // of 20, a 5-byte key holding a line break is reported as too short instead; both ways it is
  // refused.
  if (!key.starts_with(form.prefix) || (key.size() >= form.min_length && !header_safe(key)))
    return std::unexpected(fmt::format(fmt::runtime(form.format_message), form.prefix));
  if (key.size() < form.min_length) return std::unexpected(std::string("API key is too short to be valid"));
  return {};
}

std::expected<void, std::string> common_status(int status, std::string_view api, std::string_view key) {
  // 200 is the only success; another 2xx status such as 204 ends in the last message.
  if (status == 200) return {};
  if (status == 401)
    return std::unexpected(fmt::format("Invalid or revoked API key. Please check your {} API key.", key));
  if (status == 403)
    return std::unexpected(std::string("Access forbidden. Your API key may not have the required permissions."));
  if (status == 429) return std::unexpected(std::string("Rate limited. Please wait a moment and try again."));
  if (status >= 500 && status <= 599)
    return std::unexpected(fmt::format("{} API is currently unavailable. Please try again later.", api));
  return std::unexpected(fmt::format("Unexpected response from {} API (status {})", api, status));
}

}  // namespace tindrel::providers
