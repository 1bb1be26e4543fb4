#pragma once
// Text helpers of the demo generator: Unicode white-space trimming, short descriptions.
#include <string>
#include <string_view>

namespace tindrel::demo {

// Removes Unicode White_Space from both ends (the text is UTF-8).
std::string_view trim_unicode_space(std::string_view text);

// The first line of the trimmed text, without its line end ("\n" or "\r\n").
std::string short_description(std::string_view description);

// The fixed seniority levels are ASCII, so ASCII lower case is their full lower-case form.
std::string ascii_lower(std::string_view text);

}  // namespace tindrel::demo
