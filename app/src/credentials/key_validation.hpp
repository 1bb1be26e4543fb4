#pragma once
// Checks a typed provider key before it is saved: its form first, then one cheap
// authenticated request. Stores, logs and returns nothing of the key.
#include <chrono>
#include <expected>
#include <string>

#include "core/http/http.hpp"

namespace tindrel::credentials {

inline constexpr std::chrono::milliseconds kKeyCheckTimeout{10'000};

// `api_base` ends in "/v1". Success, or the message for the user.
std::expected<void, std::string> check_claude_key(const std::string& key, const core::http::Client& client,
                                                  const std::string& api_base,
                                                  std::chrono::milliseconds timeout = kKeyCheckTimeout);
std::expected<void, std::string> check_openai_key(const std::string& key, const core::http::Client& client,
                                                  const std::string& api_base,
                                                  std::chrono::milliseconds timeout = kKeyCheckTimeout);

}  // namespace tindrel::credentials
