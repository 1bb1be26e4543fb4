#pragma once
// What the key checks of all providers share: the key's form and the messages for a failed
// probe and for the statuses every provider answers alike.
#include <expected>
#include <string>
#include <string_view>

#include "core/http/http.hpp"

namespace tindrel::providers {

struct KeyForm {
  std::string_view prefix;
  std::size_t min_length;
  std::string_view format_message;  // "{}" stands for the prefix
};

// The prefix and length; a key with a line break is malformed too: reported as a format fault,
// never sent.
std::expected<void, std::string> check_form(const std::string& key, const KeyForm& form);

// The probe could not be made; `api_name` names the service.
std::string network_message(const core::http::Failure& f, std::string_view api_name);

// `api` names the service, `key` the key.
std::expected<void, std::string> common_status(int status, std::string_view api, std::string_view key);

}  // namespace tindrel::providers
