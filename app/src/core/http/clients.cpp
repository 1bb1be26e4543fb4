#include "core/http/clients.hpp"

namespace tindrel::core::http {

const Client& APP_HTTP_CLIENT() {
  static const std::shared_ptr<Client> client = Client::create_or_abort(
      {.max_idle_connections = 2, .idle_timeout = std::chrono::seconds(10)}, "Failed to create app HTTP client");
  return *client;
}

const Client& CLAUDE_HTTP_CLIENT() {
  static const std::shared_ptr<Client> client = Client::create_or_abort(
      {.max_idle_connections = 4, .idle_timeout = std::chrono::seconds(10)}, "Failed to create shared HTTP client");
  return *client;
}

}  // namespace tindrel::core::http
