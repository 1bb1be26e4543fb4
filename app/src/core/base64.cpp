#include "core/base64.hpp"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include <fmt/format.h>

namespace tindrel::core::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;
constexpr char kPad = '=';

constexpr std::array<std::uint8_t, 256> kDecode = [] {
  std::array<std::uint8_t, 256> t{};
  t.fill(kInvalid);
  for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
  return t;
}();

std::uint8_t byte_at(std::string_view text, std::size_t i) { return static_cast<std::uint8_t>(text[i]); }

std::string invalid_symbol(std::size_t offset, std::uint8_t byte) {
  return fmt::format("Invalid symbol {}, offset {}.", byte, offset);
}

// Decodes into `out` (sized by the caller) when it is given; checks only otherwise.
std::expected<std::size_t, std::string> run(std::string_view text, std::uint8_t* out) {
  const std::size_t n = text.size();
  const std::size_t rem = n % 4;
  // A lone trailing foreign character (a line break, say) is named before the length is.
  if (rem == 1 && text[n - 1] != kPad && kDecode[byte_at(text, n - 1)] == kInvalid) {
    return std::unexpected(invalid_symbol(n - 1, byte_at(text, n - 1)));
  }
  // Every complete group but the last holds four alphabet characters.
  std::size_t body = n - rem;
  if (rem == 0 && body >= 4) body -= 4;
  std::size_t written = 0;
  for (std::size_t i = 0; i < body; i += 4) {
    std::uint8_t m[4];
    for (std::size_t j = 0; j < 4; ++j) {
      m[j] = kDecode[byte_at(text, i + j)];
      if (m[j] == kInvalid) return std::unexpected(invalid_symbol(i + j, byte_at(text, i + j)));
    }
    if (out) {
      std::uint32_t v = (std::uint32_t{m[0]} << 18) | (std::uint32_t{m[1]} << 12) | (std::uint32_t{m[2]} << 6) | m[3];
      out[written] = static_cast<std::uint8_t>(v >> 16);
      out[written + 1] = static_cast<std::uint8_t>(v >> 8);
      out[written + 2] = static_cast<std::uint8_t>(v);
    }
    written += 3;
  }
  // The last group: symbols, then padding only at its third and fourth places.
  std::uint8_t morsels[4] = {0, 0, 0, 0};
  std::size_t symbols = 0;
  std::size_t pads = 0;
  std::size_t first_pad = 0;
  std::uint8_t last_symbol = 0;
  for (std::size_t k = 0; body + k < n; ++k) {
    std::uint8_t b = byte_at(text, body + k);
    if (b == kPad) {
      if (k < 2) return std::unexpected(invalid_symbol(body + k, b));
      if (pads == 0) first_pad = k;
      ++pads;
      continue;
    }
    if (pads > 0) return std::unexpected(invalid_symbol(body + first_pad, kPad));
    std::uint8_t m = kDecode[b];
    if (m == kInvalid) return std::unexpected(invalid_symbol(body + k, b));
    last_symbol = b;
    morsels[symbols++] = m;
  }
  if (n > 0 && symbols < 2) return std::unexpected(fmt::format("Invalid input length: {}", body + symbols));
  if ((pads + symbols) % 4 != 0) return std::unexpected(std::string("Invalid padding"));
  const std::size_t tail = symbols * 6 / 8;
  std::uint32_t v = (std::uint32_t{morsels[0]} << 26) | (std::uint32_t{morsels[1]} << 20) |
                    (std::uint32_t{morsels[2]} << 14) | (std::uint32_t{morsels[3]} << 8);
  if (symbols > 0 && (v & (~std::uint32_t{0} >> (tail * 8))) != 0) {
    return std::unexpected(fmt::format("Invalid last symbol {}, offset {}.", last_symbol, body + symbols - 1));
  }
  for (std::size_t k = 0; k < tail; ++k) {
    if (out) out[written] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
    ++written;
  }
  return written;
}

// Whole groups of three bytes; returns the end of the text.
// The two characters of each 12 bits: two look-ups a group instead of four (a capture's
// megabytes of text are written on its way to the page).
constexpr std::array<std::array<char, 2>, 4096> kPairs = [] {
  std::array<std::array<char, 2>, 4096> t{};
  for (std::size_t v = 0; v < t.size(); ++v) t[v] = {kAlphabet[v >> 6], kAlphabet[v & 63]};
  return t;
}();

#if defined(__x86_64__)
// Twelve bytes to sixteen characters at a time (the byte shuffle and the multiplies that place
// each six bits in a byte of its own, then one table look-up per character class): a capture's
// text is megabytes. Reads sixteen bytes for each twelve; the caller leaves them in bounds.
__attribute__((target("ssse3"))) char* encode_blocks_ssse3(const std::uint8_t* in, std::size_t n, char* o,
                                                           std::size_t& done) {
  const __m128i spread = _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1);
  const __m128i shift_table = _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                            '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  std::size_t i = 0;
  for (; i + 16 <= n; i += 12, o += 16) {
    const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), spread);
    const __m128i hi = _mm_mulhi_epu16(_mm_and_si128(v, _mm_set1_epi32(0x0FC0FC00)), _mm_set1_epi32(0x04000040));
    const __m128i lo = _mm_mullo_epi16(_mm_and_si128(v, _mm_set1_epi32(0x003F03F0)), _mm_set1_epi32(0x01000010));
    const __m128i sixes = _mm_or_si128(hi, lo);  // each byte a value 0..63
    // Classes: 0..25 'A', 26..51 'a', 52..61 '0', 62 '+', 63 '/': the offset to add to each.
    __m128i cls = _mm_subs_epu8(sixes, _mm_set1_epi8(51));
    cls = _mm_or_si128(cls, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), sixes), _mm_set1_epi8(13)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_add_epi8(sixes, _mm_shuffle_epi8(shift_table, cls)));
  }
  done = i;
  return o;
}
bool has_ssse3() {
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
  return has;
}
#endif

char* encode_groups(const std::uint8_t* in, std::size_t n, char* o) {
  std::size_t from = 0;
#if defined(__x86_64__)
  if (has_ssse3()) o = encode_blocks_ssse3(in, n, o, from);
#endif
  for (std::size_t i = from; i + 3 <= n; i += 3, o += 4) {
    const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    std::memcpy(o, kPairs[v >> 12].data(), 2);
    std::memcpy(o + 2, kPairs[v & 0xFFF].data(), 2);
  }
  return o;
}

// One or two bytes left over, padded.
char* encode_tail(const std::uint8_t* in, std::size_t left, char* o) {
  if (left == 0) return o;
  std::uint32_t v = std::uint32_t{in[0]} << 16;
  if (left == 2) v |= std::uint32_t{in[1]} << 8;
  o[0] = kAlphabet[v >> 18];
  o[1] = kAlphabet[(v >> 12) & 63];
  o[2] = left == 2 ? kAlphabet[(v >> 6) & 63] : kPad;
  o[3] = kPad;
  return o + 4;
}

}  // namespace

void Encoder::add(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* in = bytes.data();
  std::size_t n = bytes.size();
  // A group begun in the piece before is completed first.
  while (carried_ > 0 && n > 0) {
    if (carried_ < 2) {
      carry_[carried_++] = *in++, --n;
      continue;
    }
    const std::uint8_t group[3] = {carry_[0], carry_[1], *in++};
    --n;
    out_ = encode_groups(group, 3, out_);
    carried_ = 0;
  }
  const std::size_t whole = n / 3 * 3;
  out_ = encode_groups(in, whole, out_);
  for (std::size_t k = whole; k < n; ++k) carry_[carried_++] = in[k];
}

char* Encoder::finish() {
  out_ = encode_tail(carry_, carried_, out_);
  carried_ = 0;
  return out_;
}

std::string encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Every byte is written below: no clearing first. (GCC 12's library passes the capacity, not
  // the size asked for, to the writer: the size is its own.)
  const std::size_t size = encoded_size(bytes.size());
  out.resize_and_overwrite(size, [&](char* o, std::size_t) {
    char* end = encode_groups(bytes.data(), bytes.size() / 3 * 3, o);
    encode_tail(bytes.data() + bytes.size() / 3 * 3, bytes.size() % 3, end);
    return size;
  });
  return out;
}

std::string encode(std::string_view bytes) {
  return encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::expected<std::size_t, std::string> decoded_size(std::string_view text) { return run(text, nullptr); }

std::expected<std::vector<std::uint8_t>, std::string> decode(std::string_view text) {
  // Room for the complete groups; a failure frees it again.
  std::vector<std::uint8_t> out((text.size() + 3) / 4 * 3);
  auto written = run(text, out.data());
  if (!written) return std::unexpected(std::move(written.error()));
  out.resize(*written);
  return out;
}

}  // namespace tindrel::core::base64
