#include "tdrl_openai_client/shared_client.hpp"

#include <mutex>

namespace tdrl_openai_client {
namespace {

struct Base {
  std::mutex mutex;
  std::string value = "https://api.openai.com/v1";
};

Base& base() {
  static Base b;
  return b;
}

}  // namespace

// Never destroyed: the transport's loop may still finish a transfer of it while the process ends.
const http::Client& SHARED_HTTP_CLIENT() {
  static const auto* client = new std::shared_ptr<http::Client>(http::Client::create_or_abort(
      {.max_idle_connections = 4, .idle_timeout = std::chrono::seconds(10)}, "Failed to create shared HTTP client"));
  return **client;
}

std::string public_api_base() {
  std::lock_guard lock(base().mutex);
  return base().value;
}

void point_public_api_base_at(std::string value) {
  std::lock_guard lock(base().mutex);
  base().value = std::move(value);
}

}  // namespace tdrl_openai_client
