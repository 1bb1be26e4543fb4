#pragma once
// Unicode White_Space (U+0009–U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000–U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000) at the ends of UTF-8 text.
#include <string_view>

namespace tindrel::core {

// The text without White_Space at either end; a malformed sequence ends the trimming there.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace tindrel::core
