#pragma once
// The embedded front-end files: one read-only blob laid out by the build (see table_writer.hpp).
// Files are found by exact path through a minimal perfect hash: one hash, one comparison, no
// allocation. Every file is stored as one Brotli stream.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "desktop/embedded/siphash.hpp"

namespace tindrel::desktop::embedded {

inline constexpr std::string_view kTableMagic = "TDRLWEB1";

struct StoredFile {
  std::string_view path;        // "/assets/index-B9Zj2pC2.js"
  std::string_view compressed;  // one Brotli stream
  std::uint32_t size = 0;       // bytes after decompression
};

// One static map of the blob: keys and values are views into the blob.
class StaticMap {
 public:
  struct Entry {
    std::string_view key;
    std::string_view value;
    std::uint32_t extra = 0;
  };
  StaticMap() = default;
  // Checks every offset once, so that lookups need no checks.
  static std::expected<StaticMap, std::string> open(std::span<const std::byte> blob, std::uint32_t offset);
  std::optional<Entry> find(std::string_view key) const noexcept;
  std::uint32_t size() const noexcept { return count_; }
  Entry at(std::uint32_t index) const noexcept;

 private:
  const std::byte* base_ = nullptr;
  SipKey key_;
  std::uint32_t count_ = 0;
  std::uint32_t buckets_ = 0;
  std::uint32_t displacements_ = 0;  // offset of the (d1, d2) pairs
  std::uint32_t entries_ = 0;        // offset of the entries
};

class EmbeddedFileTable {
 public:
  EmbeddedFileTable() = default;
  static std::expected<EmbeddedFileTable, std::string> open(std::span<const std::byte> blob);

  std::optional<StoredFile> find(std::string_view path) const noexcept;
  std::uint32_t size() const noexcept { return files_.size(); }
  StoredFile at(std::uint32_t index) const noexcept;
  // "'sha256-…'" sources of every script file, separated by single spaces.
  std::string_view file_script_hashes() const noexcept { return file_hashes_; }
  // The hashes of a page's script texts, likewise; empty for a path that is no page.
  std::string_view page_script_hashes(std::string_view page) const noexcept;

 private:
  StaticMap files_;
  StaticMap pages_;
  std::string_view file_hashes_;
};

// The file's exact bytes; one allocation of its size.
std::expected<std::string, std::string> decompress(const StoredFile& file);

}  // namespace tindrel::desktop::embedded
