#pragma once
// Window property texts as UTF-8: a title can be any bytes, and the reply must stay valid JSON.
#include <string>
#include <string_view>

namespace tindrel::platform::x11 {

// Well-formed UTF-8 kept; each ill-formed sequence becomes U+FFFD.
std::string utf8_or_replaced(std::string_view bytes);

// COMPOUND_TEXT (ISO 2022 with X's extensions: 8859 parts, the CJK sets, UTF-8 and named
// extended segments) as UTF-8. What cannot be read becomes U+FFFD; control codes other than tab
// and newline, and direction marks, are dropped.
std::string compound_text_to_utf8(std::string_view bytes);

}  // namespace tindrel::platform::x11
