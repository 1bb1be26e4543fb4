#pragma once
// SipHash-1-3 with a 128-bit result: the hash of the embedded file table's perfect-hash layout.
// Shared by the build tool that lays the table out and the program that reads it.
#include <cstdint>
#include <string_view>

namespace tindrel::desktop::embedded {

struct SipKey {
  std::uint64_t k0 = 0, k1 = 0;
};

struct Hash128 {
  std::uint64_t lo = 0, hi = 0;
};

Hash128 siphash13_128(SipKey key, std::string_view bytes) noexcept;
// The same construction with 2 and 4 rounds, whose published test vectors check the code.
Hash128 siphash24_128(SipKey key, std::string_view bytes) noexcept;

// The three numbers a lookup derives from one hash: bucket selector and the two mixers.
struct HashParts {
  std::uint32_t g = 0, f1 = 0, f2 = 0;
};

inline HashParts hash_parts(SipKey key, std::string_view bytes) noexcept {
  Hash128 h = siphash13_128(key, bytes);
  return {static_cast<std::uint32_t>(h.lo >> 32), static_cast<std::uint32_t>(h.lo), static_cast<std::uint32_t>(h.hi)};
}

inline std::uint32_t displace(std::uint32_t f1, std::uint32_t f2, std::uint32_t d1, std::uint32_t d2) noexcept {
  return d2 + f1 * d1 + f2;  // wraps by design
}

}  // namespace tindrel::desktop::embedded
