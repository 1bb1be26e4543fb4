/*
 * Reads the embedded files out of one blob without copying it. Opening the table checks the magic
 * and opens two maps, one from path to compressed file and one from page to its script hashes.
 * Each map checks its offsets while opening, and lookups then read the blob unchecked. Entries are
 * views into the blob, which must outlive them; only decompress() allocates a file's bytes.
 */
#include "desktop/embedded/file_table.hpp"

#include <brotli/decode.h>

#include <cstring>

namespace tindrel::desktop::embedded {
namespace {

constexpr std::uint32_t kEntryWords = 5;  // key offset, key length, value offset, value length, extra

// Copied with memcpy because an offset in the blob need not be aligned for the integer; the bytes
// are read in the machine's own order.
std::uint32_t u32_at(const std::byte* base, std::uint32_t offset) noexcept {
  std::uint32_t v;
  std::memcpy(&v, base + offset, sizeof v);
  return v;
}

std::uint64_t u64_at(const std::byte* base, std::uint32_t offset) noexcept {
  std::uint64_t v;
  std::memcpy(&v, base + offset, sizeof v);
  return v;
}

// The offset is tested first so that the subtraction can't wrap, and offset + length is never
// summed, so it can't overflow. With size 100, offset 90 and length 20, 20 <= 10 fails.
bool within(std::size_t size, std::uint64_t offset, std::uint64_t length) {
  return offset <= size && length <= size - offset;
}

std::unexpected<std::string> corrupt(std::string_view what) {
  return std::unexpected("the embedded file table is damaged: " + std::string(what));
}

}  // namespace

std::expected<StaticMap, std::string> StaticMap::open(std::span<const std::byte> blob, std::uint32_t offset) {
  if (!within(blob.size(), offset, 24)) return corrupt("map header");
  StaticMap m;
  m.base_ = blob.data();
  m.key_ = {u64_at(m.base_, offset), u64_at(m.base_, offset + 8)};
  m.count_ = u32_at(m.base_, offset + 16);
  m.buckets_ = u32_at(m.base_, offset + 20);
  m.displacements_ = offset + 24;
  // Zero buckets are refused because find() takes a remainder by this count. The product is
  // computed in 64 bits, so a huge count can't wrap round to a small length and pass.
  if (m.buckets_ == 0 || !within(blob.size(), m.displacements_, std::uint64_t{m.buckets_} * 8))
    return corrupt("displacements");
  m.entries_ = m.displacements_ + m.buckets_ * 8;
  if (!within(blob.size(), m.entries_, std::uint64_t{m.count_} * kEntryWords * 4)) return corrupt("entries");
  for (std::uint32_t i = 0; i < m.count_; ++i) {
    std::uint32_t e = m.entries_ + i * kEntryWords * 4;
    if (!within(blob.size(), u32_at(m.base_, e), u32_at(m.base_, e + 4)) ||
        !within(blob.size(), u32_at(m.base_, e + 8), u32_at(m.base_, e + 12))) {
      return corrupt("entry bounds");
    }
  }
  return m;
}

// The index must be below size(); it isn't checked here.
StaticMap::Entry StaticMap::at(std::uint32_t index) const noexcept {
  std::uint32_t e = entries_ + index * kEntryWords * 4;
  const char* chars = reinterpret_cast<const char*>(base_);
  return {std::string_view(chars + u32_at(base_, e), u32_at(base_, e + 4)),
          std::string_view(chars + u32_at(base_, e + 8), u32_at(base_, e + 12)), u32_at(base_, e + 16)};
}

std::optional<StaticMap::Entry> StaticMap::find(std::string_view key) const noexcept {
  // An empty map opens without error, so this also keeps the remainder by count_ below from
  // dividing by zero.
  if (count_ == 0) return std::nullopt;
  HashParts h = hash_parts(key_, key);
  std::uint32_t pair = displacements_ + (h.g % buckets_) * 8;
  std::uint32_t index = displace(h.f1, h.f2, u32_at(base_, pair), u32_at(base_, pair + 4)) % count_;
  Entry e = at(index);
  // The hash leads every key to some entry, even a key the map doesn't hold, so only this
  // comparison tells a hit from a miss.
  if (e.key != key) return std::nullopt;
  return e;
}

std::expected<EmbeddedFileTable, std::string> EmbeddedFileTable::open(std::span<const std::byte> blob) {
  // The 24 bytes are the eight of the magic and four 32-bit numbers: the offsets of both maps,
  // then the offset and length of the file script hashes.
  if (blob.size() < 24 || std::memcmp(blob.data(), kTableMagic.data(), kTableMagic.size()) != 0)
    return corrupt("header");
  EmbeddedFileTable t;
  auto files = StaticMap::open(blob, u32_at(blob.data(), 8));
  if (!files) return std::unexpected(files.error());
  auto pages = StaticMap::open(blob, u32_at(blob.data(), 12));
  if (!pages) return std::unexpected(pages.error());
  std::uint32_t hashes = u32_at(blob.data(), 16), hashes_len = u32_at(blob.data(), 20);
  if (!within(blob.size(), hashes, hashes_len)) return corrupt("script hashes");
  t.files_ = *files;
  t.pages_ = *pages;
  t.file_hashes_ = std::string_view(reinterpret_cast<const char*>(blob.data()) + hashes, hashes_len);
  return t;
}

std::optional<StoredFile> EmbeddedFileTable::find(std::string_view path) const noexcept {
  auto e = files_.find(path);
  if (!e) return std::nullopt;
  return StoredFile{e->key, e->value, e->extra};
}

StoredFile EmbeddedFileTable::at(std::uint32_t index) const noexcept {
  auto e = files_.at(index);
  return {e.key, e.value, e.extra};
}

std::string_view EmbeddedFileTable::page_script_hashes(std::string_view page) const noexcept {
  auto e = pages_.find(page);
  return e ? e->value : std::string_view{};
}

std::expected<std::string, std::string> decompress(const StoredFile& file) {
  std::string out(file.size, '\0');
  std::size_t produced = out.size();
  auto rc = BrotliDecoderDecompress(file.compressed.size(),
                                    reinterpret_cast<const std::uint8_t*>(file.compressed.data()), &produced,
                                    reinterpret_cast<std::uint8_t*>(out.data()));
  // `produced` goes in as the buffer's capacity and comes back as the bytes written, so a stream
  // shorter than the recorded size fails here too.
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || produced != out.size()) {
    return std::unexpected("cannot decompress the embedded file " + std::string(file.path));
  }
  return out;
}

}  // namespace tindrel::desktop::embedded
