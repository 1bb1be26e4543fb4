#pragma once
// The process-wide HTTP clients, each built on first use and kept until the process ends.
// A client that cannot be built stops the process.
#include "core/http/http.hpp"

namespace tindrel::core::http {

// The shell's client (update check, key checks): 2 idle connections per host.
const Client& APP_HTTP_CLIENT();
// The Anthropic client's pool: 4 idle connections per host.
const Client& CLAUDE_HTTP_CLIENT();

}  // namespace tindrel::core::http
