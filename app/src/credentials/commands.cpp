/*
 * Answers the key commands by calling the process-wide key store and turning its result into a
 * core::Outcome: an error text becomes a failed outcome, a success becomes the mask, null or a
 * status. The OpenAI and Claude variants share one helper per action and differ only in the
 * provider they pass. A key found by resolve is dropped here, so the reply shows presence and
 * nothing more.
 */
#include "credentials/commands.hpp"

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/utf8_prefix.hpp"
#include "credentials/credentials_file.hpp"
#include "credentials/key_status.hpp"
#include "credentials/key_store.hpp"

namespace tindrel::credentials {
namespace {

// Stands for a key the user has; says nothing of it, not even its length.
constexpr std::string_view kKeyMask = "••••••••••••••••";

core::Outcome masked(std::expected<std::string, std::string> key) {
  if (!key) return core::fail(std::move(key.error()));
  return core::reply_text(kKeyMask);
}

// The word that save returns says where the key went. It goes to the debug log only; the caller
// gets null.
core::Outcome saved(Provider p, const std::string& key) {
  auto word = process_key_store().save(p, key);
  if (!word) return core::fail(std::move(word.error()));
  auto& log = core::log::target("tindrel_app_lib");
  if (p == Provider::OpenAI)
    log.debug("OpenAI API key saved via {}", *word);
  else
    log.debug("Claude API key saved via {}", *word);
  return core::reply_null();
}

core::Outcome deleted(Provider p) {
  auto removed = process_key_store().remove(p);
  if (!removed) return core::fail(std::move(removed.error()));
  return core::reply_null();
}

}  // namespace

core::Outcome get_api_key() { return masked(process_key_store().resolve(Provider::OpenAI)); }
core::Outcome get_claude_api_key() { return masked(process_key_store().resolve(Provider::Claude)); }
core::Outcome save_api_key(const std::string& api_key) { return saved(Provider::OpenAI, api_key); }
core::Outcome save_claude_api_key(const std::string& api_key) { return saved(Provider::Claude, api_key); }
core::Outcome delete_api_key() { return deleted(Provider::OpenAI); }
core::Outcome delete_claude_api_key() { return deleted(Provider::Claude); }

core::Outcome remove_byok_key(const std::string& provider) {
  // Left unset until a name matches; the last branch returns before p could be read.
  Provider p;
  if (provider == "openai")
    p = Provider::OpenAI;
  else if (provider == "claude")
    p = Provider::Claude;
  else
    return core::fail(fmt::format("Unknown provider: {}. Expected 'openai' or 'claude'.", core::echoed(provider)));
  if (auto removed = process_key_store().remove(p); !removed) return core::fail(std::move(removed.error()));
  // A removal answers with the status read afresh. The source can still be "byok" after removing
  // "openai", since lookup falls through to OPENAI_API_KEY when that was given.
  return get_key_status();
}

core::Outcome get_key_status() { return core::reply_json(key_status(process_key_store()).to_json()); }

core::Outcome get_credential_storage_status() {
  return core::reply_text(credential_storage_status(process_key_store(), credentials_dir()));
}

}  // namespace tindrel::credentials
