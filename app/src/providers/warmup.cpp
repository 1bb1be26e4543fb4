#include "providers/warmup.hpp"

#include "claude_client/client.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "credentials/key_resolution.hpp"
#include "tdrl_openai_client/client.hpp"

namespace tindrel::providers {

void spawn_connection_warmup(std::string_view request_model, std::string_view following_model) {
  const models::Provider provider = models::provider_of(following_model);
  if (provider == models::provider_of(request_model)) return;
  // The key is resolved in the task: reading the credentials file derives its key (tens of
  // milliseconds), which would otherwise hold up the extraction request the caller sends next.
  core::spawn_network([provider] {
    auto key = provider == models::Provider::Claude ? credentials::resolve_claude_key_sync()
                                                    : credentials::resolve_openai_key_sync();
    if (key) connection_warmup(provider, std::move(*key));
  });
}

void connection_warmup(models::Provider provider, std::string api_key) {
  if (provider == models::Provider::Claude) {
    claude_client::claude_connection_warmup(api_key);
    return;
  }
  core::log::target(tdrl_openai_client::kLogTarget).debug("{}", tdrl_openai_client::openai_connection_warmup(api_key));
}

}  // namespace tindrel::providers
