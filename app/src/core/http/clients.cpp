#include "core/http/clients.hpp"

namespace tindrel::core::http {

// The process-wide pools are never destroyed: the transport's loop may still finish a transfer
// of theirs while the process ends.

const Client& APP_HTTP_CLIENT() {
  static const auto* client = new std::shared_ptr<Client>(Client::create_or_abort(
      {.max_idle_connections = 2, .idle_timeout = std::chrono::seconds(10)}, "Failed to create app HTTP client"));
  return **client;
}

const Client& CLAUDE_HTTP_CLIENT() {
  static const auto* client = new std::shared_ptr<Client>(Client::create_or_abort(
      {.max_idle_connections = 4, .idle_timeout = std::chrono::seconds(10)}, "Failed to create shared HTTP client"));
  return **client;
}

}  // namespace tindrel::core::http
