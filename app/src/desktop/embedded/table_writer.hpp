#pragma once
// Laying out the embedded file table (read by file_table.hpp); used by the build tool and tests.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace tindrel::desktop::embedded {

struct TableRecord {
  std::string key;
  std::string value;
  std::uint32_t extra = 0;  // a file's uncompressed size
};

struct TableContents {
  std::vector<TableRecord> files;  // value: the Brotli stream
  std::vector<TableRecord> pages;  // value: the page's script hashes
  std::string file_script_hashes;
};

// The blob. Keys must be unique; the hash key is searched from a fixed start, so the same
// contents always give the same bytes.
std::expected<std::string, std::string> write_table(const TableContents& contents);

}  // namespace tindrel::desktop::embedded
