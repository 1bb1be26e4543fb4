#include "capture/png_writer.hpp"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <sched.h>
#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "capture/kept_threads.hpp"
#include "core/base64.hpp"

namespace tindrel::capture {
namespace {

constexpr std::size_t kPixelBytes = 4;
constexpr std::size_t kBatchBytes = 256 * 1024;  // filtered rows handed to deflate at a time
constexpr std::uint32_t kRowsPerStrip = 64;      // below this a strip is not worth a thread
// A thread's share of a picture chosen for its strips, at least: threads that deflate at once
// cost more CPU in all than one thread does (about a quarter more, measured on a shared machine,
// from the second thread on), which only a picture larger than a common screen is worth.
constexpr std::uint64_t kPixelsPerStrip = std::uint64_t{1} << 22;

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

// Compressed bytes; grows without clearing what deflate is about to write, and keeps its room
// from one picture to the next.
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
  void clear() { size_ = 0; }
  unsigned char* begin() { return data_.get(); }
  unsigned char* end() { return data_.get() + size_; }
  std::size_t room() const { return capacity_ - size_; }
  void grew(std::size_t n) { size_ += n; }
  const unsigned char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }

 private:
  std::unique_ptr<unsigned char[]> data_;
  std::size_t size_ = 0, capacity_ = 0;
};

// One strip's part of the work. Its buffers (the compressor's state, the rows it is handed,
// the compressed bytes) are kept for the next picture: fresh ones cost a page fault every
// 4 KiB, more than the compression of those bytes.
struct Strip {
  std::uint32_t first_row = 0, rows = 0;
  bool first = false, last = false;
  Bytes compressed;
  Bytes batch;        // filtered rows handed to deflate, each behind its filter byte
  isal_zstream zs{};  // over 80 KiB: on a thread's stack it would be faulted in again each time
  std::unique_ptr<std::uint8_t[]> level_buf;
  uLong adler = 1;
  std::uint32_t crc = 0;  // of the IDAT chunk's type and data
  std::size_t raw_bytes = 0;
  std::string error;
  unsigned char chunk_head[8] = {};  // the strip's IDAT chunk: its length and type
  unsigned char chunk_crc[4] = {};   // and its CRC, after the compressed bytes
};

constexpr std::size_t kHeadBytes = 8 + 25;  // the signature and the IHDR chunk

// Process-wide, like the grab's shared memory: one picture is encoded at a time.
struct Workspace {
  std::mutex lock;
  std::vector<std::unique_ptr<Strip>> strips;
  std::array<unsigned char, kHeadBytes> head{};
  KeptThreads workers;  // last: stopped before the strips they work on go
};
Workspace& workspace() {
  static Workspace w;
  return w;
}

enum class StripEnd { None, Sync, Finish };
constexpr std::size_t kDeflateRoom = 64 * 1024;  // compressed bytes a call may write

// Runs the compressor over its input; a sync flush ends on a byte boundary, so the next strip's
// blocks follow on.
bool drain(isal_zstream& zs, Bytes& out, StripEnd end) {
  zs.flush = end == StripEnd::Sync ? SYNC_FLUSH : NO_FLUSH;
  zs.end_of_stream = end == StripEnd::Finish ? 1 : 0;
  for (int round = 0; round < 1 << 20; ++round) {
    // The same room each call, whatever an earlier picture left the buffer: the compressor's
    // blocks depend on the room it is given, and the file must not depend on what came before.
    if (out.room() < kDeflateRoom) out.reserve(std::max(out.size() * 2, out.size() + kDeflateRoom));
    const std::size_t room = kDeflateRoom;
    zs.next_out = out.end();
    zs.avail_out = static_cast<std::uint32_t>(room);
    if (isal_deflate(&zs) != COMP_OK) return false;
    out.grew(room - zs.avail_out);
    const auto state = zs.internal_state.state;
    const bool written = zs.avail_in == 0 && zs.avail_out != 0;
    if (end == StripEnd::Finish ? state == ZSTATE_END : written && (end == StripEnd::None || state == ZSTATE_NEW_HDR)) {
      return true;
    }
  }
  return false;
}

// The sums of the residuals' distances from zero, as libpng's filter heuristic counts them, of
// the row as it is (None) and with Sub applied; nothing is written. Sixteen bytes at a time:
// min(v, -v) is a byte's distance, and SAD against zero adds eight of them up.
struct FilterSums {
  std::uint64_t none = 0, sub = 0;
};
FilterSums filter_sums(const std::uint8_t* row, std::size_t n) {
  FilterSums sums;
  std::size_t i = 0;
  for (; i < kPixelBytes && i < n; ++i) {
    sums.none += distance(row[i]);
    sums.sub += distance(row[i]);
  }
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i none = zero, sub = zero;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - kPixelBytes));
    const __m128i d = _mm_sub_epi8(v, left);
    none = _mm_add_epi64(none, _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero));
    sub = _mm_add_epi64(sub, _mm_sad_epu8(_mm_min_epu8(d, _mm_sub_epi8(zero, d)), zero));
  }
  std::uint64_t lanes[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), none);
  sums.none += lanes[0] + lanes[1];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), sub);
  sums.sub += lanes[0] + lanes[1];
#endif
  for (; i < n; ++i) {
    sums.none += distance(row[i]);
    sums.sub += distance(static_cast<std::uint8_t>(row[i] - row[i - kPixelBytes]));
  }
  return sums;
}

#if defined(__x86_64__)
// The same thirty-two bytes at a time where the processor can: the row filter reads every byte
// of the picture twice.
__attribute__((target("avx2"))) FilterSums filter_sums_avx2(const std::uint8_t* row, std::size_t n) {
  FilterSums sums;
  std::size_t i = 0;
  for (; i < kPixelBytes && i < n; ++i) {
    sums.none += distance(row[i]);
    sums.sub += distance(row[i]);
  }
  const __m256i zero = _mm256_setzero_si256();
  __m256i none = zero, sub = zero;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i));
    const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i - kPixelBytes));
    const __m256i d = _mm256_sub_epi8(v, left);
    none = _mm256_add_epi64(none, _mm256_sad_epu8(_mm256_min_epu8(v, _mm256_sub_epi8(zero, v)), zero));
    sub = _mm256_add_epi64(sub, _mm256_sad_epu8(_mm256_min_epu8(d, _mm256_sub_epi8(zero, d)), zero));
  }
  std::uint64_t lanes[4];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), none);
  sums.none += lanes[0] + lanes[1] + lanes[2] + lanes[3];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), sub);
  sums.sub += lanes[0] + lanes[1] + lanes[2] + lanes[3];
  for (; i < n; ++i) {
    sums.none += distance(row[i]);
    sums.sub += distance(static_cast<std::uint8_t>(row[i] - row[i - kPixelBytes]));
  }
  return sums;
}

__attribute__((target("avx2"))) void apply_sub_avx2(std::uint8_t* row, std::size_t n) {
  std::size_t i = n;
  for (; i >= kPixelBytes + 32; i -= 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i - 32));
    const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i - 32 - kPixelBytes));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i - 32), _mm256_sub_epi8(v, left));
  }
  for (; i > kPixelBytes; --i) row[i - 1] = static_cast<std::uint8_t>(row[i - 1] - row[i - 1 - kPixelBytes]);
}

bool has_avx2() {
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return has;
}
#endif

// Sub applied where the row lies, from its end: each byte still finds the original of the one
// four to its left.
void apply_sub(std::uint8_t* row, std::size_t n) {
  std::size_t i = n;
#if defined(__SSE2__)
  for (; i >= kPixelBytes + 16; i -= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - 16));
    const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - 16 - kPixelBytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i - 16), _mm_sub_epi8(v, left));
  }
#endif
  for (; i > kPixelBytes; --i) row[i - 1] = static_cast<std::uint8_t>(row[i - 1] - row[i - 1 - kPixelBytes]);
}

// The row behind its filter byte, written there as RGBA by the picture's reader: Sub replaces
// it when its residuals are smaller than the bytes themselves.
void filter_in_place(std::uint8_t* line, std::size_t n) {
  std::uint8_t* row = line + 1;
#if defined(__x86_64__)
  if (has_avx2()) {
    const FilterSums sums = filter_sums_avx2(row, n);
    line[0] = sums.sub < sums.none ? 1 : 0;
    if (line[0] == 1) apply_sub_avx2(row, n);
    return;
  }
#endif
  const FilterSums sums = filter_sums(row, n);
  line[0] = sums.sub < sums.none ? 1 : 0;
  if (line[0] == 1) apply_sub(row, n);
}

// ISA-L's fastest level: several times zlib's level 1 on a screen, for a few per cent more bytes.
void compress_strip(const platform::PixelRows& rows, Strip& s) {
  const std::size_t row_bytes = std::size_t{rows.width} * kPixelBytes;
  const std::size_t line = row_bytes + 1;
  s.raw_bytes = std::size_t{s.rows} * line;
  s.error.clear();
  s.compressed.clear();
  try {
    isal_zstream& zs = s.zs;
    isal_deflate_init(&zs);
    if (!s.level_buf) s.level_buf = std::make_unique_for_overwrite<std::uint8_t[]>(ISAL_DEF_LVL1_DEFAULT);
    zs.level = 1;
    zs.level_buf = s.level_buf.get();
    zs.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
    zs.gzip_flag = IGZIP_DEFLATE;
    s.compressed.reserve(s.raw_bytes / 4 + 64 * 1024);
    if (s.first) {
      // Deflate with a 32 KiB window, the fastest level, no dictionary (0x7801 is a multiple of 31).
      static constexpr unsigned char kZlibHeader[] = {0x78, 0x01};
      s.compressed.append(kZlibHeader, 2);
    }
    const std::size_t batch_rows = std::max<std::size_t>(1, kBatchBytes / line);
    s.batch.reserve(batch_rows * line);
    std::uint8_t* batch = s.batch.begin();
    bool ok = true;
    for (std::uint32_t r = 0; r < s.rows && ok; r += static_cast<std::uint32_t>(batch_rows)) {
      const std::size_t n = std::min<std::size_t>(batch_rows, s.rows - r);
      rows.write(s.first_row + r, static_cast<std::uint32_t>(n), batch + 1, line);
      for (std::size_t k = 0; k < n; ++k) filter_in_place(batch + k * line, row_bytes);
      const std::size_t len = n * line;
      s.adler = isal_adler32(static_cast<std::uint32_t>(s.adler), batch, len);
      zs.next_in = batch;
      zs.avail_in = static_cast<std::uint32_t>(len);
      const bool strip_ends = r + n >= s.rows;
      ok = drain(zs, s.compressed, !strip_ends ? StripEnd::None : s.last ? StripEnd::Finish : StripEnd::Sync);
    }
    if (!ok) s.error = "the compressor failed";
  } catch (const std::bad_alloc&) {
    s.error = "out of memory";
  }
  static constexpr unsigned char kIdat[] = {'I', 'D', 'A', 'T'};
  s.crc = crc32_gzip_refl(crc32_gzip_refl(0, kIdat, 4), s.compressed.data(), s.compressed.size());
}

constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr unsigned char kIend[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

// The signature and the IHDR chunk.
std::array<unsigned char, kHeadBytes> head_of(std::uint32_t width, std::uint32_t height) {
  std::array<unsigned char, kHeadBytes> out{};
  std::memcpy(out.data(), kSignature, 8);
  unsigned char* chunk = out.data() + 8;
  put_u32(chunk, 13);
  std::memcpy(chunk + 4, "IHDR", 4);
  put_u32(chunk + 8, width);
  put_u32(chunk + 12, height);
  chunk[16] = 8;  // bits a channel
  chunk[17] = 6;  // RGBA
  chunk[18] = 0;  // deflate
  chunk[19] = 0;  // adaptive filtering
  chunk[20] = 0;  // not interlaced
  put_u32(chunk + 21, crc32_gzip_refl(0, chunk + 4, 17));
  return out;
}

// The file's bytes in order, where they lie: its head, each strip's IDAT chunk (length and
// type, compressed bytes, CRC) and its end.
struct FilePieces {
  std::vector<std::span<const unsigned char>> pieces;
  std::size_t total = 0;
  unsigned strips = 0;  // compressed on as many threads; the Base64 is written on as many
};

// Compresses the picture into the workspace's strips (its lock held by the caller; the pieces
// point into them until the next picture).
std::expected<FilePieces, std::string> encode_pieces(const platform::PixelRows& rows, unsigned strips) {
  if (rows.width == 0 || rows.height == 0) return std::unexpected(std::string("the image is empty"));
  if (rows.width > 0x7FFFFFFF || rows.height > 0x7FFFFFFF) {
    return std::unexpected(std::string("the image is too large for PNG"));
  }
  if (strips == 0) {
    const std::uint64_t pixels = std::uint64_t{rows.width} * rows.height;
    strips = static_cast<unsigned>(std::min<std::uint64_t>(usable_cores(), pixels / kPixelsPerStrip));
  }
  strips = std::clamp(std::min(strips, rows.height / kRowsPerStrip), 1u, 64u);

  auto& kept = workspace().strips;
  while (kept.size() < strips) kept.push_back(std::make_unique<Strip>());
  const std::uint32_t base = rows.height / strips, extra = rows.height % strips;
  for (std::uint32_t i = 0, row = 0; i < strips; ++i) {
    Strip& s = *kept[i];
    s.first_row = row;
    s.rows = base + (i < extra ? 1 : 0);
    s.first = i == 0;
    s.last = i + 1 == strips;
    s.adler = 1;
    row += s.rows;
  }
  workspace().workers.run(strips, [&rows, &kept](unsigned i) { compress_strip(rows, *kept[i]); });
  uLong adler = kept[0]->adler;
  for (std::uint32_t i = 0; i < strips; ++i) {
    if (!kept[i]->error.empty()) return std::unexpected(kept[i]->error);
    if (i > 0) adler = adler32_combine(adler, kept[i]->adler, static_cast<z_off_t>(kept[i]->raw_bytes));
  }
  Strip& last = *kept[strips - 1];
  unsigned char trailer[4];
  put_u32(trailer, static_cast<std::uint32_t>(adler));
  last.compressed.append(trailer, 4);
  last.crc = crc32_gzip_refl(last.crc, trailer, 4);

  FilePieces file;
  file.strips = strips;
  auto& head = workspace().head;
  head = head_of(rows.width, rows.height);
  file.pieces.push_back(head);
  for (std::uint32_t i = 0; i < strips; ++i) {
    Strip& s = *kept[i];
    if (s.compressed.size() > 0x7FFFFFFF) return std::unexpected(std::string("the image is too large for PNG"));
    put_u32(s.chunk_head, static_cast<std::uint32_t>(s.compressed.size()));
    std::memcpy(s.chunk_head + 4, "IDAT", 4);
    put_u32(s.chunk_crc, s.crc);
    file.pieces.push_back(s.chunk_head);
    file.pieces.push_back({s.compressed.data(), s.compressed.size()});
    file.pieces.push_back(s.chunk_crc);
  }
  file.pieces.push_back(kIend);
  for (const auto& p : file.pieces) file.total += p.size();
  return file;
}

// Below this much of the file a thread of its own is not worth starting.
constexpr std::size_t kBase64BytesPerThread = 64 * 1024;

// The file's Base64 written to `out` (room for all of it), in parts of a multiple of three bytes
// on up to `threads` threads: each part's text starts at a whole group. The workspace's lock is
// held by the caller.
void write_base64(const FilePieces& file, char* out, unsigned threads) {
  const std::size_t groups = (file.total + 2) / 3;
  threads = static_cast<unsigned>(
      std::clamp<std::size_t>(file.total / kBase64BytesPerThread, 1, std::max(threads, 1u)));
  const std::size_t part = (groups + threads - 1) / threads * 3;
  auto encode = [&file, out](std::size_t from, std::size_t to) {
    core::base64::Encoder encoder(out + from / 3 * 4);
    std::size_t at = 0;
    for (const auto& p : file.pieces) {
      const std::size_t begin = std::max(from, at), end = std::min(to, at + p.size());
      if (begin < end) encoder.add(p.subspan(begin - at, end - begin));
      at += p.size();
      if (at >= to) break;
    }
    encoder.finish();
  };
  const auto parts = static_cast<unsigned>((file.total + part - 1) / part);
  workspace().workers.run(parts, [&](unsigned i) {
    const std::size_t from = std::size_t{i} * part;
    encode(from, std::min(file.total, from + part));
  });
}

std::expected<void, std::string> matches_its_size(const platform::RgbaImage& image) {
  if (image.width == 0 || image.height == 0) return std::unexpected(std::string("the image is empty"));
  if (image.pixels.size() != std::size_t{image.width} * image.height * 4) {
    return std::unexpected(std::string("the image's pixel data does not match its size"));
  }
  return {};
}

}  // namespace

std::expected<std::vector<unsigned char>, std::string> encode_png(const platform::RgbaImage& image, unsigned strips) {
  if (auto ok = matches_its_size(image); !ok) return std::unexpected(ok.error());
  std::lock_guard hold(workspace().lock);
  auto file = encode_pieces(platform::rows_of(image), strips);
  if (!file) return std::unexpected(file.error());
  std::vector<unsigned char> out;
  out.reserve(file->total);
  for (const auto& p : file->pieces) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::expected<std::size_t, std::string> append_png_base64(const platform::PixelRows& rows, std::string& out,
                                                          std::size_t room_after, unsigned strips) {
  std::lock_guard hold(workspace().lock);
  auto file = encode_pieces(rows, strips);
  if (!file) return std::unexpected(file.error());
  const std::size_t at = out.size();
  const std::size_t size = at + core::base64::encoded_size(file->total);
  // Grown, with room for a busier picture of the same screen: the text's memory is reused.
  if (out.capacity() < size + room_after) out.reserve(size + room_after + size / 8);
  // The text is written in place below; nothing is cleared first.
  out.resize_and_overwrite(size, [size](char*, std::size_t) { return size; });
  write_base64(*file, out.data() + at, file->strips);
  return file->total;
}

std::expected<std::size_t, std::string> append_png_base64(const platform::RgbaImage& image, std::string& out,
                                                          std::size_t room_after) {
  if (auto ok = matches_its_size(image); !ok) return std::unexpected(ok.error());
  return append_png_base64(platform::rows_of(image), out, room_after);
}

}  // namespace tindrel::capture
