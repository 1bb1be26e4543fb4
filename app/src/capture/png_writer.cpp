#include "capture/png_writer.hpp"

#include <isa-l/igzip_lib.h>
#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>

namespace tindrel::capture {
namespace {

constexpr std::size_t kPixelBytes = 4;
constexpr std::size_t kBatchBytes = 256 * 1024;  // filtered rows handed to deflate at a time
constexpr std::uint32_t kRowsPerStrip = 64;      // below this a strip is not worth a thread

// The cores this process may run on (fewer than the machine's under taskset or a cgroup's set).
unsigned usable_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

void put_u32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24), p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8), p[3] = static_cast<unsigned char>(v);
}

// How far a residual byte is from zero, as libpng's filter heuristic counts it.
inline std::uint32_t distance(std::uint8_t v) { return v < 128 ? v : 256u - v; }

// The row with its filter byte: Sub when its residuals are smaller than the bytes themselves.
void filter_row(const std::uint8_t* row, std::size_t n, std::uint8_t* out) {
  std::uint8_t* sub = out + 1;
  std::uint32_t none_sum = 0, sub_sum = 0;
  for (std::size_t i = 0; i < kPixelBytes && i < n; ++i) sub[i] = row[i];
  for (std::size_t i = kPixelBytes; i < n; ++i) sub[i] = static_cast<std::uint8_t>(row[i] - row[i - kPixelBytes]);
  for (std::size_t i = 0; i < n; ++i) {
    none_sum += distance(row[i]);
    sub_sum += distance(sub[i]);
  }
  if (sub_sum < none_sum) {
    out[0] = 1;
  } else {
    out[0] = 0;
    std::memcpy(sub, row, n);
  }
}

// Compressed bytes; grows without clearing what deflate is about to write.
class Bytes {
 public:
  void reserve(std::size_t n) {
    if (n <= capacity_) return;
    auto bigger = std::make_unique_for_overwrite<unsigned char[]>(n);
    if (size_) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = n;
  }
  void append(const unsigned char* p, std::size_t n) {
    reserve(size_ + n);
    std::memcpy(data_.get() + size_, p, n);
    size_ += n;
  }
  unsigned char* end() { return data_.get() + size_; }
  std::size_t room() const { return capacity_ - size_; }
  void grew(std::size_t n) { size_ += n; }
  const unsigned char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }

 private:
  std::unique_ptr<unsigned char[]> data_;
  std::size_t size_ = 0, capacity_ = 0;
};

struct Strip {
  std::uint32_t first_row = 0, rows = 0;
  bool first = false, last = false;
  Bytes compressed;
  uLong adler = 1;
  std::size_t raw_bytes = 0;
  std::string error;
};

enum class StripEnd { None, Sync, Finish };

// Runs the compressor over its input; a sync flush ends on a byte boundary, so the next strip's
// blocks follow on.
bool drain(isal_zstream& zs, Bytes& out, StripEnd end) {
  zs.flush = end == StripEnd::Sync ? SYNC_FLUSH : NO_FLUSH;
  zs.end_of_stream = end == StripEnd::Finish ? 1 : 0;
  for (int round = 0; round < 1 << 20; ++round) {
    if (out.room() < 16 * 1024) out.reserve(out.size() * 2 + 64 * 1024);
    const std::size_t room = std::min<std::size_t>(out.room(), UINT32_MAX);
    zs.next_out = out.end();
    zs.avail_out = static_cast<std::uint32_t>(room);
    if (isal_deflate(&zs) != COMP_OK) return false;
    out.grew(room - zs.avail_out);
    const auto state = zs.internal_state.state;
    const bool written = zs.avail_in == 0 && zs.avail_out != 0;
    if (end == StripEnd::Finish ? state == ZSTATE_END
                                : written && (end == StripEnd::None || state == ZSTATE_NEW_HDR)) {
      return true;
    }
  }
  return false;
}

// ISA-L's fastest level: several times zlib's level 1 on a screen, for a few per cent more bytes.
void compress_strip(const platform::RgbaImage& image, Strip& s) {
  const std::size_t row_bytes = std::size_t{image.width} * kPixelBytes;
  s.raw_bytes = std::size_t{s.rows} * (row_bytes + 1);
  try {
    isal_zstream zs;
    isal_deflate_init(&zs);
    auto level_buf = std::make_unique_for_overwrite<std::uint8_t[]>(ISAL_DEF_LVL1_DEFAULT);
    zs.level = 1;
    zs.level_buf = level_buf.get();
    zs.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
    zs.gzip_flag = IGZIP_DEFLATE;
    s.compressed.reserve(s.raw_bytes / 4 + 64 * 1024);
    if (s.first) {
      // Deflate with a 32 KiB window, the fastest level, no dictionary (0x7801 is a multiple of 31).
      static constexpr unsigned char kZlibHeader[] = {0x78, 0x01};
      s.compressed.append(kZlibHeader, 2);
    }
    const std::size_t batch_rows = std::max<std::size_t>(1, kBatchBytes / (row_bytes + 1));
    std::vector<std::uint8_t> batch(batch_rows * (row_bytes + 1));
    bool ok = true;
    for (std::uint32_t r = 0; r < s.rows && ok; r += static_cast<std::uint32_t>(batch_rows)) {
      const std::size_t n = std::min<std::size_t>(batch_rows, s.rows - r);
      for (std::size_t k = 0; k < n; ++k) {
        const std::uint8_t* row = image.pixels.data() + (std::size_t{s.first_row} + r + k) * row_bytes;
        filter_row(row, row_bytes, batch.data() + k * (row_bytes + 1));
      }
      const std::size_t len = n * (row_bytes + 1);
      s.adler = isal_adler32(static_cast<std::uint32_t>(s.adler), batch.data(), len);
      zs.next_in = batch.data();
      zs.avail_in = static_cast<std::uint32_t>(len);
      const bool strip_ends = r + n >= s.rows;
      ok = drain(zs, s.compressed, !strip_ends ? StripEnd::None : s.last ? StripEnd::Finish : StripEnd::Sync);
    }
    if (!ok) s.error = "the compressor failed";
  } catch (const std::bad_alloc&) {
    s.error = "out of memory";
  }
}

void append_chunk(std::vector<unsigned char>& out, const char* type, const unsigned char* data, std::uint32_t n) {
  unsigned char head[8];
  put_u32(head, n);
  std::memcpy(head + 4, type, 4);
  out.insert(out.end(), head, head + 8);
  out.insert(out.end(), data, data + n);
  uLong crc = crc32(0, head + 4, 4);
  if (n) crc = crc32_z(crc, data, n);
  unsigned char tail[4];
  put_u32(tail, static_cast<std::uint32_t>(crc));
  out.insert(out.end(), tail, tail + 4);
}

}  // namespace

std::expected<std::vector<unsigned char>, std::string> encode_png(const platform::RgbaImage& image, unsigned strips) {
  if (image.width == 0 || image.height == 0) return std::unexpected(std::string("the image is empty"));
  if (image.pixels.size() != std::size_t{image.width} * image.height * 4) {
    return std::unexpected(std::string("the image's pixel data does not match its size"));
  }
  if (image.width > 0x7FFFFFFF || image.height > 0x7FFFFFFF) {
    return std::unexpected(std::string("the image is too large for PNG"));
  }
  if (strips == 0) strips = usable_cores();
  strips = std::clamp(std::min(strips, image.height / kRowsPerStrip), 1u, 64u);

  std::vector<Strip> parts(strips);
  const std::uint32_t base = image.height / strips, extra = image.height % strips;
  for (std::uint32_t i = 0, row = 0; i < strips; ++i) {
    parts[i].first_row = row;
    parts[i].rows = base + (i < extra ? 1 : 0);
    parts[i].first = i == 0;
    parts[i].last = i + 1 == strips;
    row += parts[i].rows;
  }
  {
    std::vector<std::jthread> workers;
    for (std::uint32_t i = 1; i < strips; ++i) workers.emplace_back([&image, &s = parts[i]] { compress_strip(image, s); });
    compress_strip(image, parts[0]);
  }
  uLong adler = parts[0].adler;
  for (std::uint32_t i = 0; i < strips; ++i) {
    if (!parts[i].error.empty()) return std::unexpected(parts[i].error);
    if (i > 0) adler = adler32_combine(adler, parts[i].adler, static_cast<z_off_t>(parts[i].raw_bytes));
  }
  unsigned char trailer[4];
  put_u32(trailer, static_cast<std::uint32_t>(adler));
  parts.back().compressed.append(trailer, 4);

  std::size_t total = 8 + 25 + 12;
  for (const auto& p : parts) total += p.compressed.size() + 12;
  std::vector<unsigned char> out;
  out.reserve(total);
  static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.insert(out.end(), std::begin(kSignature), std::end(kSignature));
  unsigned char ihdr[13];
  put_u32(ihdr, image.width);
  put_u32(ihdr + 4, image.height);
  ihdr[8] = 8;   // bits a channel
  ihdr[9] = 6;   // RGBA
  ihdr[10] = 0;  // deflate
  ihdr[11] = 0;  // adaptive filtering
  ihdr[12] = 0;  // not interlaced
  append_chunk(out, "IHDR", ihdr, sizeof ihdr);
  for (const auto& p : parts) {
    if (p.compressed.size() > 0x7FFFFFFF) return std::unexpected(std::string("the image is too large for PNG"));
    append_chunk(out, "IDAT", p.compressed.data(), static_cast<std::uint32_t>(p.compressed.size()));
  }
  append_chunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace tindrel::capture
