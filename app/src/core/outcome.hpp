#pragma once
// What a command gives back to the page: JSON text on success, the user-facing message on
// failure.
#include <expected>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json/direct_dump.hpp"

namespace tindrel::core {

using Outcome = std::expected<std::string, std::string>;

inline Outcome reply_null() { return std::string("null"); }

template <class Json>
Outcome reply_json(const Json& value) {
  return json::dump_compact(value);
}

inline Outcome reply_text(std::string_view text) { return reply_json(nlohmann::json(std::string(text))); }

inline Outcome reply_bool(bool value) { return std::string(value ? "true" : "false"); }

inline Outcome fail(std::string message) { return std::unexpected(std::move(message)); }

}  // namespace tindrel::core
