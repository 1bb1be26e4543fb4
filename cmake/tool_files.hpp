#pragma once
// File reading and writing shared by the build tools that embed files into the program.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace build_tools {

inline std::optional<std::string> read_all(const std::filesystem::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string bytes;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) return std::nullopt;
  return bytes;
}

// Leaves an unchanged file alone, so the build does not redo what depends on it; a changed one
// is replaced whole, never left half written.
inline bool write_if_changed(const std::filesystem::path& path, const std::string& bytes) {
  if (auto old = read_all(path); old && *old == bytes) return true;
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(tmp, path, ec);
  return ok && !ec;
}

}  // namespace build_tools
