#pragma once
// One JSON text read into a whole value, for the callers that work on values (bridge messages,
// configuration and schema files). The nesting limit of events.hpp holds here too, so a hostile
// text can neither grow a value without bound nor make a later walk over it recurse too deep.
// The error is the syntax fault or "recursion limit exceeded", with " at line L column C".
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tdrl_json {

std::expected<nlohmann::json, std::string> parse_value(std::string_view text);
std::expected<nlohmann::ordered_json, std::string> parse_ordered_value(std::string_view text);

}  // namespace tdrl_json
