/*
 * Copies the two provider keys out of the process environment, unsets them there, and answers
 * later requests for those names from the mutex-guarded copy.
 */
#include "credentials/environment_keys.hpp"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace tindrel::credentials {
namespace {

constexpr const char* kKeyVariables[] = {"ANTHROPIC_API_KEY", "OPENAI_API_KEY"};

struct KeptKeys {
  std::mutex mutex;
  bool taken = false;
  std::optional<std::string> values[2];
};

KeptKeys& kept() {
  static KeptKeys k;
  return k;
}

}  // namespace

void keep_provider_keys_from_environment() {
  auto& k = kept();
  std::lock_guard lock(k.mutex);
  for (std::size_t i = 0; i < 2; ++i) {
    // An absent variable leaves its slot alone, so a second call would not erase a key kept by the
    // first.
    if (const char* v = std::getenv(kKeyVariables[i])) k.values[i] = std::string(v);
    ::unsetenv(kKeyVariables[i]);
  }
  k.taken = true;
}

std::optional<std::string> environment_value(const char* name) {
  auto& k = kept();
  {
    std::lock_guard lock(k.mutex);
    for (std::size_t i = 0; i < 2; ++i) {
      // Once taken, an empty slot is the final answer; the live environment is not asked again.
      if (k.taken && std::strcmp(name, kKeyVariables[i]) == 0) return k.values[i];
    }
  }
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

}  // namespace tindrel::credentials
