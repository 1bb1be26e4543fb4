#pragma once
// The provider keys given in the environment. The program takes them out of its environment at
// start, before any other thread or child process exists, so that the web view's processes —
// which render untrusted model text — never inherit them; key resolution reads the copy kept here.
#include <optional>
#include <string>

namespace tindrel::credentials {

// Moves ANTHROPIC_API_KEY and OPENAI_API_KEY from the environment into the process's copy.
// Call once, first thing in main, while the process has one thread.
void keep_provider_keys_from_environment();

// The value of `name`: the kept copy for a provider key variable once it was taken, the live
// environment otherwise.
std::optional<std::string> environment_value(const char* name);

}  // namespace tindrel::credentials
