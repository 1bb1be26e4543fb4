/*
 * Finds, saves and removes provider keys across the system's secret store, the encrypted file and
 * the environment. Lookup tries them in that order and takes the first key found. Save and remove
 * act on the first two, where the secret store is best effort and the file decides success.
 * Changes to the file are a read, an edit and a write under the folder's lock, since one record
 * holds both providers' keys.
 */
#include "credentials/key_store.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/utf8.hpp"
#include "credentials/credentials_file.hpp"
#include "credentials/environment_keys.hpp"
#include "credentials/key_resolution.hpp"
#include "credentials/resting_secret_store.hpp"
#include "platform/private_files.hpp"

namespace tindrel::credentials {
namespace {

spdlog::logger& log() { return core::log::target("tindrel_app_lib::credentials"); }

// The pointer to member lets lookup, save and remove run the same code for both providers and
// still touch only one field of the record.
struct Names {
  const char* user;  // credential-store user name and record field
  std::optional<std::string> StoredCredentials::*field;
  const char* env;
  const char* display;  // "OpenAI" / "Claude" in messages
};

const Names& names(Provider p) {
  static const Names kOpenAI{"openai_api_key", &StoredCredentials::openai_api_key, "OPENAI_API_KEY", "OpenAI"};
  static const Names kClaude{"claude_api_key", &StoredCredentials::claude_api_key, "ANTHROPIC_API_KEY", "Claude"};
  return p == Provider::OpenAI ? kOpenAI : kClaude;
}

}  // namespace

// The caller keeps the returned hold in a variable from before its load until after its save.
platform::FileLockHold hold_credentials_file(const std::filesystem::path& dir) {
  (void)platform::create_private_dir(dir);  // best effort: without the folder only the in-process lock holds
  return platform::config_folder_lock().hold(dir);
}

std::expected<std::string, std::string> KeyStore::keychain_get(const std::string& user) {
  auto value = src_.store.get(user);
  if (!value) return std::unexpected(fmt::format("Failed to get from keychain: {}", value.error()));
  return value;
}

// A write counts only once the same value has been read back, so a store that accepts a key and
// loses it is reported as failed.
std::expected<void, std::string> KeyStore::keychain_set(const std::string& user, const std::string& value) {
  if (auto set = src_.store.set(user, value); !set)
    return std::unexpected(fmt::format("Failed to save to keychain: {}", set.error()));
  auto back = src_.store.get(user);
  if (!back) return std::unexpected(fmt::format("Keychain verification failed: {}", back.error()));
  if (*back != value) return std::unexpected(std::string("Keychain verification failed - saved key doesn't match"));
  return {};
}

std::expected<void, std::string> KeyStore::keychain_delete(const std::string& user) {
  if (auto removed = src_.store.remove(user); !removed)
    return std::unexpected(fmt::format("Failed to delete from keychain: {}", removed.error()));
  return {};
}

// A failure in one place only moves the search on: a locked secret store or a file that cannot be
// decrypted ends up the same as no key there. Takes no lock, as it changes nothing.
std::expected<std::string, std::string> KeyStore::lookup(Provider p) {
  const Names& n = names(p);
  if (auto stored = keychain_get(n.user)) {
    log().debug("Retrieved {} API key from keychain", n.display);
    return stored;
  }
  if (auto dir = src_.dir()) {
    if (auto record = load_stored_credentials(*dir); record && ((*record).*n.field)) {
      log().debug("Retrieved {} API key from encrypted file", n.display);
      return *((*record).*n.field);
    }
  }
  // A variable set to nothing counts as unset, and non-UTF-8 text is passed over.
  if (auto env = src_.env(n.env); env && !env->empty() && core::valid_utf8(*env)) {
    log().info("Using {} from environment variable", n.env);
    return *env;
  }
  return std::unexpected(
      fmt::format("No {} API key found. Save one in Settings or set {} environment variable.", n.display, n.env));
}

// Same search as lookup with another message on failure; lookup's own text is dropped.
std::expected<std::string, std::string> KeyStore::resolve(Provider p) {
  auto key = lookup(p);
  if (key) return key;
  const Names& n = names(p);
  return std::unexpected(fmt::format(
      "No {} API key found. Add your own key in Settings, or set the {} environment variable.", n.display, n.env));
}

std::expected<std::string, std::string> KeyStore::save(Provider p, const std::string& key) {
  const Names& n = names(p);
  const bool openai = p == Provider::OpenAI;
  if (openai) log().debug("save_openai_key called, key length: {}", key.size());
  // Tested before either store is touched, so a rejected key changes nothing. Only its size is
  // named in the message.
  if (key.size() > kMaxApiKeyBytes)
    return std::unexpected(fmt::format("{}: the key is longer than 4 KiB ({} bytes); an API key is a short text",
                                       openai ? "Failed to save API key" : "Failed to save Claude API key",
                                       key.size()));
  // A failure here is logged and the save goes on, because the file below also gets the key.
  if (auto set = keychain_set(n.user, key))
    log().debug("{} API key also saved to OS keychain", n.display);
  else
    log().debug("Keychain save failed (not critical): {}", set.error());
  log().debug(openai ? "Saving to encrypted file..." : "Saving Claude key to encrypted file...");

  // Puts the cause into the provider's own message; for OpenAI it is logged too.
  auto fail = [&](const std::string& cause) -> std::expected<std::string, std::string> {
    if (openai) {
      log().error("Failed to write encrypted credentials: {}", cause);
      return std::unexpected(fmt::format("Failed to save API key: {}", cause));
    }
    return std::unexpected(fmt::format("Failed to save Claude API key: {}", cause));
  };
  auto dir = src_.dir();
  if (!dir) return fail(dir.error());

  // Another process saving the other provider's key must not land between our read and write.
  auto held = hold_credentials_file(*dir);
  StoredCredentials record;
  OnExisting existing = OnExisting::Replace;
  // An absent file loads as an empty record, so an error means that a file is there and cannot be
  // used. After a host rename, for example, the old file no longer decrypts: it is kept aside, and
  // the new one starts with just the key being saved.
  if (auto loaded = load_stored_credentials(*dir)) {
    record = *loaded;
  } else {
    log().debug("No existing credentials file ({}), creating new", loaded.error());
    existing = OnExisting::KeepAside;  // it may hold the other provider's key
  }
  // Only this provider's field changes; the other key is written back as it was loaded.
  record.*n.field = key;
  if (auto saved = save_stored_credentials(*dir, record, existing); !saved) return fail(saved.error());
  log().debug(openai ? "OpenAI API key saved to encrypted file successfully"
                     : "Claude API key saved to encrypted file");

  // Runs while the lock is still held, so another saver cannot cause a false mismatch. The outcome
  // goes to the log only and does not change the result.
  if (openai) {
    auto back = load_stored_credentials(*dir);
    if (!back)
      log().error("Verification failed: couldn't read back credentials: {}", back.error());
    else if (back->openai_api_key != key)
      log().error("Verification failed: key read back doesn't match!");
    else
      log().debug("Verified: key can be read back from encrypted file");
  }
  return std::string("encrypted_file");
}

// Removing a key that is not there succeeds, so the call can be repeated. The secret store's
// failure is only logged, since it may simply have no such entry.
std::expected<void, std::string> KeyStore::remove(Provider p) {
  const Names& n = names(p);
  if (auto removed = keychain_delete(n.user); !removed)
    log().debug("Failed to delete from keychain (may not exist): {}", removed.error());
  auto dir = src_.dir();
  if (!dir) {
    log().debug("Failed to read encrypted credentials: {}", dir.error());
    return {};
  }
  // Taken before the load for the same reason as in save: the record written back also carries the
  // other provider's key.
  auto held = hold_credentials_file(*dir);
  auto record = load_stored_credentials(*dir);
  if (!record) {
    log().debug("Failed to read encrypted credentials: {}", record.error());
    return {};
  }
  // Nothing to clear, so the file is not sealed and written again.
  if (!((*record).*n.field)) return {};
  ((*record).*n.field).reset();
  // Plain replacement is enough here, as the old record was just read in full.
  if (auto saved = save_stored_credentials(*dir, *record); !saved)
    return std::unexpected(fmt::format("Failed to delete: encrypted file: {}", saved.error()));
  return {};
}

KeyStore& process_key_store() {
  // A store that timed out once is left alone for a while instead of stalling every command.
  static std::unique_ptr<SecretStore> store = std::make_unique<RestingSecretStore>(make_system_secret_store(),
                                                                                   std::chrono::seconds(300));
  // Built after store, which it works on. environment_value serves the copies kept at start, so
  // keys already taken out of the environment are still found.
  static KeyStore keys({*store, [] { return credentials_dir(); }, environment_value});
  return keys;
}

std::expected<std::string, std::string> resolve_claude_key_sync() {
  return process_key_store().resolve(Provider::Claude);
}

std::expected<std::string, std::string> resolve_openai_key_sync() {
  return process_key_store().resolve(Provider::OpenAI);
}

// For callers that only need to know whether there is a key: the error text is dropped.
std::optional<std::string> key_for_model(std::string_view model_id) {
  auto key = process_key_store().resolve(models::provider_of(model_id));
  if (!key) return std::nullopt;
  return *key;
}

}  // namespace tindrel::credentials
