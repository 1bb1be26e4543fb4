#pragma once
// The one wording of decoding complaints, shared by every reader of texts and of parsed values:
// "invalid type: string \"x\", expected u32", "missing field `title`", ...
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tdrl_json/events.hpp"

namespace tdrl_json {

// How a found value is named: "null", "boolean `true`", "integer `-1`", "floating point `1.5`",
// "string \"x\"", "sequence", "map". A long text is quoted by its first 100 bytes (on a
// character boundary) and its size: "string \"abc\"... (52428800 bytes)".
std::string describe(const Event& event);
std::string describe(const nlohmann::json& value);
// Shortest decimal that reads back to the same double, never in exponent form, ".0" when whole.
std::string float_text(double value);
// Quoted the way a debug view shows a text: quotes, backslashes and control characters escaped.
std::string debug_quoted(std::string_view text);

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string unknown_variant(std::string_view name, std::initializer_list<std::string_view> variants);
std::string unknown_variant(std::string_view name, const std::string_view* variants, std::size_t count);

}  // namespace tdrl_json
