#pragma once
// What the settings panel sees of the keys: whether each provider has one, and where they
// are kept. Never the keys themselves.
#include <expected>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "credentials/key_store.hpp"

namespace tindrel::credentials {

struct KeyStatus {
  bool openai = false;  // true: "byok", false: "none"
  bool claude = false;
  nlohmann::ordered_json to_json() const;
};

KeyStatus key_status(KeyStore& keys);

// Four lines: credential store, directory, then each key's presence.
std::string credential_storage_status(KeyStore& keys, const std::expected<std::filesystem::path, std::string>& dir);

}  // namespace tindrel::credentials
