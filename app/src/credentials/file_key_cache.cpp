/*
 * Keeps the last derived key in one locked page, together with a digest of the salt and password
 * it came from. A request with the same digest gets a copy; another one wipes the page, derives
 * again and refills it. One mutex guards the page and the holding_ flag.
 */
#include "credentials/file_key_cache.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "credentials/file_key.hpp"

namespace tindrel::credentials {
namespace {

// SHA-256 over the salt's length, the salt and the password: what the held key was made from,
// without keeping the password itself.
bool digest_of(const Bytes& salt, const std::string& password, std::uint8_t (&out)[32]) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (!ctx) return false;
  // Hashing the length first fixes where the salt ends. Without it, salt "ab" with password "c"
  // and salt "a" with password "bc" would both hash as "abc".
  const std::uint64_t salt_size = salt.size();
  unsigned int length = 0;
  const bool ok = EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1 &&
                  EVP_DigestUpdate(ctx, &salt_size, sizeof salt_size) == 1 &&
                  EVP_DigestUpdate(ctx, salt.data(), salt.size()) == 1 &&
                  EVP_DigestUpdate(ctx, password.data(), password.size()) == 1 &&
                  EVP_DigestFinal_ex(ctx, out, &length) == 1 && length == sizeof out;
  EVP_MD_CTX_free(ctx);
  return ok;
}

}  // namespace

// Any failure here leaves held_ null, and key() then derives on every call instead of failing.
// Held takes 64 bytes, so one page is enough.
FileKeyCache::FileKeyCache(Derive derive) : derive_(std::move(derive)) {
  const long page = ::sysconf(_SC_PAGESIZE);
  page_size_ = page > 0 ? static_cast<std::size_t>(page) : 4096;
  void* p = ::mmap(nullptr, page_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return;
  if (::mlock(p, page_size_) != 0) {
    ::munmap(p, page_size_);
    return;
  }
  (void)::madvise(p, page_size_, MADV_DONTDUMP);
  held_ = static_cast<Held*>(p);
}

FileKeyCache::~FileKeyCache() {
  // Must come before munmap, while the page can still be written.
  wipe();
  if (held_) {
    ::munlock(held_, page_size_);
    ::munmap(held_, page_size_);
  }
}

void FileKeyCache::wipe() {
  std::lock_guard lock(mutex_);
  if (held_) OPENSSL_cleanse(held_, sizeof(Held));
  holding_ = false;
}

std::expected<Bytes, std::string> FileKeyCache::key(const Bytes& salt, const std::string& password) {
  std::uint8_t digest[32];
  // Held across the derivation: callers that ask at once wait for the one derivation.
  std::lock_guard lock(mutex_);
  // Without a page or a digest the key is still derived and returned, just not kept.
  const bool known = held_ && digest_of(salt, password, digest);
  if (known && holding_ && CRYPTO_memcmp(digest, held_->salt_and_password_digest, sizeof digest) == 0)
    return Bytes(held_->key, held_->key + kKeySize);
  // Wiped before deriving, so a failed derivation does not leave the old key behind.
  if (held_) OPENSSL_cleanse(held_, sizeof(Held));
  holding_ = false;
  auto derived = derive_(salt, password);
  if (!derived) return derived;
  // The size check keeps memcpy within both buffers, as derive_ may be any function.
  if (known && derived->size() == kKeySize) {
    std::memcpy(held_->key, derived->data(), kKeySize);
    std::memcpy(held_->salt_and_password_digest, digest, sizeof digest);
    holding_ = true;
  }
  return derived;
}

FileKeyCache& process_file_key_cache() {
  // Never destroyed (threads may still read keys while the process ends); wiped at exit.
  static FileKeyCache& cache = []() -> FileKeyCache& {
    auto* c = new FileKeyCache(derive_file_key_from);
    std::atexit([] { process_file_key_cache().wipe(); });
    return *c;
  }();
  return cache;
}

}  // namespace tindrel::credentials
