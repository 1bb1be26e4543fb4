#pragma once
// Whether a failed model request may be repeated with the fallback model: its error text
// names a transport, name-resolution, TLS, server, overload or rate-limit failure, or a broken
// stream that is not a parse failure; a final status of 429 or 5xx always counts.
#include <string_view>

namespace tindrel::providers {

bool is_fallback_eligible_error(std::string_view error_text);

}  // namespace tindrel::providers
