#pragma once
// AES-256-GCM with a 12-byte nonce, no associated data; the 16-byte tag follows the ciphertext.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace tindrel::credentials {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;

// Error texts carry the cause only; callers add their own message.
std::expected<Bytes, std::string> random_bytes(std::size_t count);
std::expected<Bytes, std::string> gcm_seal(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                                           std::span<const std::uint8_t> plaintext);
std::expected<Bytes, std::string> gcm_open(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                                           std::span<const std::uint8_t> sealed);

}  // namespace tindrel::credentials
