#include "providers/warmup.hpp"

#include "core/runtime.hpp"
#include "credentials/key_resolution.hpp"

namespace tindrel::providers {

void spawn_connection_warmup(std::string_view request_model, std::string_view following_model) {
  const models::Provider provider = models::provider_of(following_model);
  if (provider == models::provider_of(request_model)) return;
  // The key is resolved in the task: reading the credentials file derives its key (tens of
  // milliseconds), which would otherwise hold up the extraction request the caller sends next.
  core::spawn_network([provider, model = std::string(following_model)] {
    if (auto key = credentials::key_for_model(model)) connection_warmup(provider, std::move(*key));
  });
}

}  // namespace tindrel::providers
