#pragma once
// Window property texts as UTF-8: a title can be any bytes, and the reply must stay valid JSON.
#include <string>
#include <string_view>

namespace tindrel::platform::x11 {

// Well-formed UTF-8 kept; each ill-formed sequence becomes U+FFFD.
std::string utf8_or_replaced(std::string_view bytes);

// ISO 8859-1 (the encoding of STRING properties) as UTF-8.
std::string latin1_to_utf8(std::string_view bytes);

}  // namespace tindrel::platform::x11
