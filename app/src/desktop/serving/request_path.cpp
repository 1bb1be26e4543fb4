/*
 * Maps a raw request path to a table entry in two steps: the path is decoded to a readable form,
 * then normalized to a key with single slashes. Resolution tries several keys in order and keeps
 * the decoded path beside the key that matched, because the two can differ.
 */
#include "desktop/serving/request_path.hpp"

#include "core/http/http.hpp"

namespace tindrel::desktop::serving {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A "%" without two hex digits after it is kept as it stands, so "%4" and "%zz" pass through
    // unchanged.
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

bool under_data_folder(std::string_view key) { return key.starts_with("/demo/") || key.starts_with("/assets/"); }

}  // namespace

std::string requested_path(std::string_view raw_path) {
  if (raw_path.ends_with('/')) raw_path.remove_suffix(1);
  // Decoding comes before the split into parts, so "a%2Fb" ends up as the key "/a/b".
  std::string path = core::http::utf8_lossy(percent_decode(raw_path));
  if (path.empty()) return "index.html";
  if (path.front() == '/') path.erase(0, 1);
  return path;
}

std::string lookup_key(std::string_view path) {
  std::string key;
  key.reserve(path.size() + 1);
  std::size_t start = 0;
  // The bound is inclusive so that end can reach the size; start then becomes size + 1 and ends
  // the loop. "a//b\c" gives "/a/b/c".
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) key.append("/").append(path.substr(start, end - start));
    start = end + 1;
  }
  if (key.empty()) key.push_back('/');
  return key;
}

std::optional<Resolved> resolve_request(const embedded::EmbeddedFileTable& table, std::string_view raw_path) {
  Resolved r;
  r.requested = requested_path(raw_path);
  // For "about" this tries "/about", "/about.html" and "/about/index.html".
  for (std::string_view suffix : {"", ".html", "/index.html"}) {
    std::string t = r.requested;
    t.append(suffix);
    r.key = lookup_key(t);
    if (auto f = table.find(r.key)) {
      r.file = *f;
      return r;
    }
  }
  // The normalized key is tested, so doubled slashes cannot hide the folder. A bare "demo" gives
  // "/demo", which does not match and goes on to the entry page.
  if (under_data_folder(lookup_key(r.requested))) return std::nullopt;
  r.key = "/index.html";
  auto entry = table.find(r.key);
  if (!entry) return std::nullopt;
  r.file = *entry;
  return r;
}

}  // namespace tindrel::desktop::serving
