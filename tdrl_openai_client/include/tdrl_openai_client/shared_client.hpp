#pragma once
// The library's process-wide HTTP client and the provider's fixed public API base.
#include <string>

#include "tdrl_openai_client/http.hpp"

namespace tdrl_openai_client {

// Built on first use (4 idle connections per host, closed after 10 s idle); a client that
// cannot be built stops the process with "Failed to create shared HTTP client".
const http::Client& SHARED_HTTP_CLIENT();

// The public API base: the provider's host over TLS with the path /v1, no trailing slash.
std::string public_api_base();
// For tests only: points the public base (default configs, warm-up) elsewhere.
void point_public_api_base_at(std::string base);

}  // namespace tdrl_openai_client
