/*
 * Keeps credentials in a map and answers by a chosen mode, so callers can be tried against a
 * working, forgetful, failing or hanging store. Each call is counted first, and the failing modes
 * return before the map is touched. Mode, count and map are public, so a test can change or
 * inspect them between calls.
 */
#pragma once
// In-memory stand-ins for the system credential store.
#include <map>
#include <string>

#include "credentials/secret_store.hpp"

namespace tindrel::testing {

class MemorySecretStore : public credentials::SecretStore {
 public:
  enum class Mode {
    Keeps,    // a working vault
    Forgets,  // keeps nothing between calls: every read misses
    Fails,    // every call errors (no daemon)
    Hangs,    // every call runs into its deadline
  };
  explicit MemorySecretStore(Mode m = Mode::Keeps) : mode(m) {}

  std::expected<std::string, std::string> get(std::string_view user) override {
    ++calls;
    // Nothing waits here: the timeout is only its error text, returned at once.
    if (mode == Mode::Hangs) return std::unexpected(std::string(credentials::kStoreTimedOut));
    if (mode == Mode::Fails) return std::unexpected(std::string("Could not connect: No such file or directory"));
    auto it = entries.find(std::string(user));
    // A miss is an error, so a stored empty value can still be told from no value.
    if (mode == Mode::Forgets || it == entries.end()) return std::unexpected(std::string("No matching entry"));
    return it->second;
  }
  std::expected<void, std::string> set(std::string_view user, std::string_view value) override {
    ++calls;
    if (mode == Mode::Hangs) return std::unexpected(std::string(credentials::kStoreTimedOut));
    if (mode == Mode::Fails) return std::unexpected(std::string("Could not connect: No such file or directory"));
    // Forgets reports success without storing, so the loss shows only at the next read.
    if (mode == Mode::Keeps) entries[std::string(user)] = std::string(value);
    return {};
  }
  std::expected<void, std::string> remove(std::string_view user) override {
    ++calls;
    if (mode == Mode::Hangs) return std::unexpected(std::string(credentials::kStoreTimedOut));
    if (mode == Mode::Fails) return std::unexpected(std::string("Could not connect: No such file or directory"));
    if (mode == Mode::Forgets || entries.erase(std::string(user)) == 0)
      return std::unexpected(std::string("No matching entry"));
    return {};
  }

  Mode mode;
  int calls = 0;
  std::map<std::string, std::string> entries;
};

}  // namespace tindrel::testing
