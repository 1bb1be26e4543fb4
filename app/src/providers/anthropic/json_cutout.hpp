#pragma once
// The JSON text inside a model's answer that may sit in a code fence or between sentences.
// The result is checked to be JSON, not to fit any record.
#include <expected>
#include <string>
#include <string_view>

namespace tindrel::providers::anthropic {

std::expected<std::string, std::string> extract_json_from_response(std::string_view answer);
// The same, cut out where the answer lies: a long answer is not held twice.
std::expected<std::string, std::string> extract_json_from_response(std::string&& answer);

}  // namespace tindrel::providers::anthropic
