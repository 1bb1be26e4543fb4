#pragma once
// A quick reader of valid JSON into a value, for large texts such as a bridge call carrying a
// screenshot: long runs of plain string bytes are copied in bulk instead of byte by byte. It
// accepts exactly what nlohmann's strict parser accepts under the nesting limit of events.hpp and
// gives the same value; on anything else it gives nothing, and the caller asks nlohmann for the
// fault and its position.
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tdrl_json {

std::optional<nlohmann::json> parse_valid(std::string_view text);
std::optional<nlohmann::ordered_json> parse_valid_ordered(std::string_view text);

}  // namespace tdrl_json
