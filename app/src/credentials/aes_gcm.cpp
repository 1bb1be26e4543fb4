/*
 * Encrypts and authenticates byte strings with AES-256-GCM through OpenSSL. The sealed form is the
 * ciphertext followed by the tag; the nonce is not part of it, so the caller must keep it for
 * `gcm_open`. Sealing and opening share `make_ctx`, which checks the sizes and sets the direction.
 */
#include "credentials/aes_gcm.hpp"

#include <memory>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace tindrel::credentials {
namespace {

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

std::string openssl_error(const char* what) {
  // Takes the oldest queued error, then empties the queue so that leftovers are not blamed for a
  // later failure.
  unsigned long code = ERR_get_error();
  if (code == 0) return what;
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  ERR_clear_error();
  return std::string(what) + ": " + buf;
}

int as_int(std::size_t n) { return static_cast<int>(n); }

std::expected<Ctx, std::string> make_ctx(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                                         bool encrypt) {
  // OpenSSL receives bare pointers and reads a fixed number of bytes from them, so a short key or
  // nonce must be stopped here.
  if (key.size() != kKeySize) return std::unexpected(std::string("invalid key length"));
  if (nonce.size() != kNonceSize) return std::unexpected(std::string("invalid nonce length"));
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::unexpected(openssl_error("cipher context allocation failed"));
  // The order matters: the cipher first, then its nonce length, and only then key and nonce. The
  // null cipher in the last call keeps the one already chosen.
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, as_int(kNonceSize), nullptr) != 1 ||
      EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data(), encrypt ? 1 : 0) != 1)
    return std::unexpected(openssl_error("cipher initialisation failed"));
  return ctx;
}

}  // namespace

std::expected<Bytes, std::string> random_bytes(std::size_t count) {
  Bytes out(count);
  if (RAND_bytes(out.data(), as_int(count)) != 1) return std::unexpected(openssl_error("random generator failed"));
  return out;
}

// A nonce must not be used twice with the same key, or GCM loses both secrecy and authenticity.
std::expected<Bytes, std::string> gcm_seal(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                                           std::span<const std::uint8_t> plaintext) {
  auto ctx = make_ctx(key, nonce, true);
  if (!ctx) return std::unexpected(ctx.error());
  // GCM does not pad: 20 bytes of plaintext give 20 of ciphertext, and the tag starts right after
  // them. It can be fetched only once the final call has run.
  Bytes out(plaintext.size() + kTagSize);
  int len = 0;
  int tail = 0;
  if (EVP_EncryptUpdate(ctx->get(), out.data(), &len, plaintext.data(), as_int(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx->get(), out.data() + len, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx->get(), EVP_CTRL_GCM_GET_TAG, as_int(kTagSize), out.data() + plaintext.size()) != 1)
    return std::unexpected(openssl_error("encryption failed"));
  return out;
}

std::expected<Bytes, std::string> gcm_open(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                                           std::span<const std::uint8_t> sealed) {
  // Exactly `kTagSize` bytes is allowed: an empty plaintext with its tag.
  if (sealed.size() < kTagSize) return std::unexpected(std::string("ciphertext too short"));
  auto ctx = make_ctx(key, nonce, false);
  if (!ctx) return std::unexpected(ctx.error());
  const std::size_t body = sealed.size() - kTagSize;
  // Copied because the control call takes a non-const pointer.
  Bytes tag(sealed.begin() + static_cast<std::ptrdiff_t>(body), sealed.end());
  Bytes out(body);
  int len = 0;
  int tail = 0;
  // The tag must be set before the final call, which compares it. Until that succeeds `out` holds
  // unverified plaintext, so it is returned only afterwards.
  if (EVP_DecryptUpdate(ctx->get(), out.data(), &len, sealed.data(), as_int(body)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx->get(), EVP_CTRL_GCM_SET_TAG, as_int(kTagSize), tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx->get(), out.data() + len, &tail) != 1) {
    ERR_clear_error();
    return std::unexpected(std::string("authentication failed"));
  }
  return out;
}

}  // namespace tindrel::credentials
