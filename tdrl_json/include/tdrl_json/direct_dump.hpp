#pragma once
// JSON text of a value, byte for byte what nlohmann's dump(-1, ' ', ascii, replace) writes, with
// long strings of plain ASCII (a screenshot's Base64) copied in bulk rather than byte by byte.
// Numbers and strings holding non-ASCII bytes are left to nlohmann's own writer.
#include <string>

#include <nlohmann/json.hpp>

namespace tdrl_json {

std::string dump_compact(const nlohmann::json& value, bool ascii = false);
std::string dump_compact(const nlohmann::ordered_json& value, bool ascii = false);

}  // namespace tdrl_json
