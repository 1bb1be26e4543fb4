#pragma once
// Whether a failed model request may be repeated with the fallback model: its error text
// names a transport, name-resolution, TLS, server, overload or rate-limit failure, or a broken
// stream that is not a parse failure. A bare status number names none of these: the text
// must say it ("503 Service Unavailable", "status 503", "overloaded").
#include <string_view>

namespace tindrel::providers {

bool is_fallback_eligible_error(std::string_view error_text);

}  // namespace tindrel::providers
