#pragma once
// The credentials file's key, derived once per process while the salt and the password stay the
// same: Argon2id costs tens of milliseconds on every key read otherwise. The held key lives in a
// page locked in memory (never swapped out, left out of core dumps) and is wiped when another
// salt or password asks for a key, and at exit. Where the page cannot be locked nothing is kept.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <string>

#include "credentials/aes_gcm.hpp"

namespace tindrel::credentials {

class FileKeyCache {
 public:
  using Derive = std::function<std::expected<Bytes, std::string>(const Bytes& salt, const std::string& password)>;

  explicit FileKeyCache(Derive derive);
  ~FileKeyCache();
  FileKeyCache(const FileKeyCache&) = delete;
  FileKeyCache& operator=(const FileKeyCache&) = delete;

  // The key for this salt and password: the held one, or a new derivation that replaces it.
  std::expected<Bytes, std::string> key(const Bytes& salt, const std::string& password);
  // Forgets the held key, zeroing it.
  void wipe();

 private:
  struct Held {
    std::uint8_t key[kKeySize];
    std::uint8_t salt_and_password_digest[32];
  };

  Derive derive_;
  std::mutex mutex_;
  Held* held_ = nullptr;  // in the locked page; null when no page could be locked
  std::size_t page_size_ = 0;
  bool holding_ = false;
};

// The process's cache over Argon2id with the file's parameters; wiped at exit.
FileKeyCache& process_file_key_cache();

}  // namespace tindrel::credentials
