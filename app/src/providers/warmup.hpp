#pragma once
// Opens a connection to the provider of the answer that will follow an extraction, so that
// the later request finds it in the pool of that provider's shared HTTP client.
#include <string_view>

#include "models/provider.hpp"
#include "providers/calls.hpp"

namespace tindrel::providers {

// When the two models have different providers, starts a task on the worker pool that resolves
// the second one's key and, when it resolves, runs `connection_warmup` (HEAD for Claude, GET of
// the model list for OpenAI); returns at once and never fails.
void spawn_connection_warmup(std::string_view request_model, std::string_view following_model);

}  // namespace tindrel::providers
