#pragma once
// Resources compiled into the program: prompt templates ("prompts/coding/generate.toml"),
// schemas ("schemas/coding_solution.json") and the window icons, keyed by their path below app/.
#include <optional>
#include <span>
#include <string_view>

namespace tindrel::resources {
struct EmbeddedFile {
  std::string_view path;
  std::string_view bytes;
};
std::span<const EmbeddedFile> files();

inline std::optional<std::string_view> find(std::string_view path) {
  for (const auto& f : files()) {
    if (f.path == path) return f.bytes;
  }
  return std::nullopt;
}
}  // namespace tindrel::resources
