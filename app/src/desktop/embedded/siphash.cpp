/*
 * Computes keyed 128-bit SipHash values. The two public functions share one routine and differ
 * only in their round counts: it seeds four words from the key, absorbs the input as 64-bit words
 * and folds the state twice for the two halves. Slots in the file table follow from the 1-3
 * result, so a change here would move every key.
 */
#include "desktop/embedded/siphash.hpp"

namespace tindrel::desktop::embedded {
namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int b) noexcept { return (x << b) | (x >> (64 - b)); }

struct State {
  std::uint64_t v0, v1, v2, v3;
  void round() noexcept {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
  void rounds(int n) noexcept {
    for (int i = 0; i < n; ++i) round();
  }
};

std::uint64_t load_le64(const unsigned char* p) noexcept {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

Hash128 siphash_128(SipKey key, std::string_view bytes, int c, int d) noexcept {
  State s{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL, key.k0 ^ 0x6c7967656e657261ULL,
          key.k1 ^ 0x7465646279746573ULL};
  s.v1 ^= 0xee;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  // The length rounded down to a multiple of 8: 13 bytes give 8, leaving 5 for the last word.
  const std::size_t whole = n - n % 8;
  auto absorb = [&](std::uint64_t m) {
    s.v3 ^= m;
    s.rounds(c);
    s.v0 ^= m;
  };
  for (std::size_t i = 0; i < whole; i += 8) absorb(load_le64(p + i));
  // The top byte holds the length modulo 256, and the at most seven tail bytes stay below it.
  std::uint64_t last = static_cast<std::uint64_t>(n & 0xff) << 56;
  for (std::size_t i = 0; i < n % 8; ++i) last |= static_cast<std::uint64_t>(p[whole + i]) << (8 * i);
  absorb(last);
  s.v2 ^= 0xee;
  s.rounds(d);
  Hash128 out;
  out.lo = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  s.v1 ^= 0xdd;
  s.rounds(d);
  out.hi = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  return out;
}

}  // namespace

Hash128 siphash13_128(SipKey key, std::string_view bytes) noexcept { return siphash_128(key, bytes, 1, 3); }
Hash128 siphash24_128(SipKey key, std::string_view bytes) noexcept { return siphash_128(key, bytes, 2, 4); }

}  // namespace tindrel::desktop::embedded
