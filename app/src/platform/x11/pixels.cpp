/*
 * Turns rows of server pixels into RGBA along one of three paths. convert_to_rgba checks the
 * layout first, so the loops can shift and index tables without checks of their own. 32-bit pixels
 * with three 8-bit channels need shifts alone; other layouts go through read_pixel and a lookup
 * table for each colour, built once a call.
 */
#include "platform/x11/pixels.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace tindrel::platform::x11 {
namespace {

// One colour channel: where it sits in the pixel and its values scaled to 0..255.
struct Channel {
  int shift = 0;
  std::uint32_t max = 0;
  std::vector<std::uint8_t> to_byte;  // index: the channel's value

  // The mask must not be 0, which usable_mask ensures: the shift would be 32, undefined here.
  // `shift` is declared before `max` because `max` is computed from it. 0xF800 gives shift 11, max
  // 31 and 32 table entries.
  explicit Channel(std::uint32_t mask) : shift(std::countr_zero(mask)), max(mask >> shift) {
    to_byte.resize(std::size_t{max} + 1);
    // Nearest 8-bit value: 5 bits of 31 become 255, 10 bits of 512 become 128.
    for (std::uint32_t v = 0; v <= max; ++v)
      to_byte[v] = static_cast<std::uint8_t>((std::uint64_t{v} * 255 + max / 2) / max);
  }
  std::uint8_t operator()(std::uint32_t pixel) const { return to_byte[(pixel >> shift) & max]; }
};

bool usable_mask(std::uint32_t mask, int bits_per_pixel) {
  if (mask == 0) return false;
  // Refuses mask bits outside the pixel. 32 is left out since shifting a 32-bit value by 32 is
  // undefined.
  if (bits_per_pixel < 32 && (mask >> bits_per_pixel) != 0) return false;
  // Without gaps, run + 1 shares no bit with run: 0x1F & 0x20 is 0, while 0x1B & 0x1C leaves 0x18.
  const std::uint32_t run = mask >> std::countr_zero(mask);
  return (run & (run + 1)) == 0 && std::popcount(run) <= 16;  // contiguous, a table of at most 64 Ki
}

// Works byte by byte, so neither alignment nor the host's byte order matters: 34 12 in hex, LSB
// first, gives 0x1234.
std::uint32_t read_pixel(const std::uint8_t* p, int bytes, bool lsb_first) {
  std::uint32_t v = 0;
  if (lsb_first) {
    for (int k = bytes - 1; k >= 0; --k) v = (v << 8) | p[k];
  } else {
    for (int k = 0; k < bytes; ++k) v = (v << 8) | p[k];
  }
  return v;
}

// The usual 24-bit screen, BGRX in memory: red and blue change places (vectorised).
void convert_bgrx(const std::uint8_t* in, std::uint32_t width, std::uint8_t* out) {
  for (std::uint32_t i = 0; i < width; ++i) {
    std::uint32_t v;
    std::memcpy(&v, in + std::size_t{i} * 4, 4);
    // Holds on a little-endian host only, which the caller checks: B G R X loads as 0xXXRRGGBB and
    // 0xFFBBGGRR is stored as R G B FF.
    const std::uint32_t rgba = ((v >> 16) & 0xFFu) | (v & 0xFF00u) | ((v & 0xFFu) << 16) | 0xFF000000u;
    std::memcpy(out + std::size_t{i} * 4, &rgba, 4);
  }
}

// 32-bit pixels with 8-bit channels: shifts only.
void convert_byte_channels(const std::uint8_t* in, std::uint32_t width, bool swap, int rs, int gs, int bs,
                           std::uint8_t* out) {
  for (std::uint32_t i = 0; i < width; ++i) {
    std::uint32_t v;
    std::memcpy(&v, in + std::size_t{i} * 4, 4);
    // The shifts come from masks on the pixel's value, so the bytes must be in host order first.
    if (swap) v = std::byteswap(v);
    const std::uint32_t rgba = ((v >> rs) & 0xFFu) | (((v >> gs) & 0xFFu) << 8) | (((v >> bs) & 0xFFu) << 16) |
                               0xFF000000u;
    std::memcpy(out + std::size_t{i} * 4, &rgba, 4);
  }
}

}  // namespace

std::expected<void, std::string> convert_to_rgba(const std::uint8_t* src, std::size_t stride, std::uint32_t width,
                                                 std::uint32_t height, const PixelLayout& layout, std::uint8_t* dst,
                                                 std::size_t dst_stride) {
  const int bpp = layout.bits_per_pixel;
  if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
    return std::unexpected(std::string("unsupported bits per pixel"));
  }
  const std::uint32_t masks[] = {layout.red_mask, layout.green_mask, layout.blue_mask};
  for (auto m : masks) {
    if (!usable_mask(m, bpp)) return std::unexpected(std::string("unsupported colour masks"));
  }
  // A bit belongs to one channel at most.
  if ((layout.red_mask & layout.green_mask) || (layout.red_mask & layout.blue_mask) ||
      (layout.green_mask & layout.blue_mask)) {
    return std::unexpected(std::string("unsupported colour masks"));
  }
  const std::size_t out_stride = dst_stride ? dst_stride : std::size_t{width} * 4;
  const bool native_lsb = std::endian::native == std::endian::little;
  // usable_mask has shown each mask to be contiguous, so a count of 8 means that & 0xFF after the
  // shift takes exactly that channel.
  if (bpp == 32 && std::popcount(layout.red_mask) == 8 && std::popcount(layout.green_mask) == 8 &&
      std::popcount(layout.blue_mask) == 8) {
    const bool swap = layout.lsb_first != native_lsb;
    const int rs = std::countr_zero(layout.red_mask), gs = std::countr_zero(layout.green_mask),
              bs = std::countr_zero(layout.blue_mask);
    const bool bgrx = !swap && native_lsb && rs == 16 && gs == 8 && bs == 0;
    for (std::uint32_t row = 0; row < height; ++row) {
      if (bgrx) {
        convert_bgrx(src + row * stride, width, dst + row * out_stride);
      } else {
        convert_byte_channels(src + row * stride, width, swap, rs, gs, bs, dst + row * out_stride);
      }
    }
    return {};
  }
  // Built only after the mask checks, which bound each table's size.
  const Channel r(layout.red_mask), g(layout.green_mask), b(layout.blue_mask);
  const int bytes = bpp / 8;
  for (std::uint32_t row = 0; row < height; ++row) {
    const std::uint8_t* in = src + row * stride;
    std::uint8_t* out = dst + row * out_stride;
    for (std::uint32_t i = 0; i < width; ++i) {
      const std::uint32_t v = read_pixel(in + std::size_t{i} * bytes, bytes, layout.lsb_first);
      out[i * 4] = r(v);
      out[i * 4 + 1] = g(v);
      out[i * 4 + 2] = b(v);
      out[i * 4 + 3] = 0xFF;
    }
  }
  return {};
}

}  // namespace tindrel::platform::x11
