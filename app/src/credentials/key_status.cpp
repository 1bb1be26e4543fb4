/*
 * Reports which provider keys can be found, as JSON or as readable text, cutting each lookup down
 * to a yes or no.
 */
#include "credentials/key_status.hpp"

#include <fmt/format.h>

namespace tindrel::credentials {

nlohmann::ordered_json KeyStatus::to_json() const {
  nlohmann::ordered_json j;
  // "byok" stands for any source, so a key from the environment variable counts as well.
  j["openai"]["source"] = openai ? "byok" : "none";
  j["claude"]["source"] = claude ? "byok" : "none";
  return j;
}

KeyStatus key_status(KeyStore& keys) {
  KeyStatus s;
  s.openai = keys.lookup(Provider::OpenAI).has_value();
  s.claude = keys.lookup(Provider::Claude).has_value();
  return s;
}

std::string credential_storage_status(KeyStore& keys, const std::expected<std::filesystem::path, std::string>& dir) {
  constexpr const char* kProbeUser = "_test_key";
  std::string keychain;
  if (auto reason = keys.keychain_unavailable_reason()) {
    keychain = fmt::format("unavailable ({})", *reason);
  } else {
    // keychain_set also reads the value back, so this tests write, read and delete. The probe has
    // its own user name and leaves the provider entries alone; the delete runs only after a good
    // write.
    const bool available = keys.keychain_set(kProbeUser, "test") && keys.keychain_delete(kProbeUser);
    keychain = available ? "available" : "unavailable";
  }
  const std::string dir_text = dir ? dir->string() : fmt::format("error: {}", dir.error());
  const KeyStatus s = key_status(keys);
  return fmt::format("Keychain: {}\nConfig dir: {}\nOpenAI key: {}\nClaude key: {}", keychain, dir_text,
                     s.openai ? "configured" : "not set", s.claude ? "configured" : "not set");
}

}  // namespace tindrel::credentials
