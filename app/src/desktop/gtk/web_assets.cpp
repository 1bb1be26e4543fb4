// The built front end embedded at build time, looked up by URL path.
#include <span>
#include <string>
#include <unordered_map>

#include "desktop/assets.hpp"
#include "desktop/mime.hpp"

namespace tindrel::desktop::web {
struct EmbeddedFile {
  std::string_view path;
  std::string_view bytes;
};
std::span<const EmbeddedFile> files();
}  // namespace tindrel::desktop::web

namespace tindrel::desktop {

std::optional<Asset> find_web_asset(std::string_view path) {
  static const auto table = [] {
    std::unordered_map<std::string_view, std::string_view> t;
    for (const auto& f : web::files()) t.emplace(f.path, f.bytes);
    return t;
  }();
  if (path.empty() || path == "/") path = "/index.html";
  if (path.front() == '/') path.remove_prefix(1);
  auto it = table.find(path);
  if (it == table.end()) return std::nullopt;
  return Asset{mime_for_path(path), it->second};
}

}  // namespace tindrel::desktop
