#include "brackenfold/api_key.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "models/provider.hpp"

namespace tindrel::brackenfold {

std::expected<std::string, std::string> api_key_for_model(std::string_view model_id) {
  const char* variable = models::provider_of(model_id) == models::Provider::Claude ? "ANTHROPIC_API_KEY"
                                                                                   : "OPENAI_API_KEY";
  const char* value = std::getenv(variable);
  // An empty value is a key like any other; the provider will refuse it.
  if (value == nullptr || !core::valid_utf8(value)) {
    return std::unexpected(fmt::format("{} not set in environment", variable));
  }
  return std::string(value);
}

}  // namespace tindrel::brackenfold
