#pragma once
// Text helpers of the demo generator: short descriptions, level names.
#include <string>
#include <string_view>

namespace tindrel::demo {

// The first line of the trimmed text, without its line end ("\n" or "\r\n").
std::string short_description(std::string_view description);

// The fixed seniority levels are ASCII, so ASCII lower case is their full lower-case form.
std::string ascii_lower(std::string_view text);

}  // namespace tindrel::demo
