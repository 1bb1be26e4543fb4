#pragma once
// From a request's path to the embedded file that answers it.
#include <optional>
#include <string>
#include <string_view>

#include "desktop/embedded/file_table.hpp"

namespace tindrel::desktop::serving {

// The path as requested: one trailing "/" removed, percent-decoded (invalid UTF-8 replaced),
// "index.html" when empty, else without one leading "/".
std::string requested_path(std::string_view raw_path);

// The table key of a path: "/" + its parts split at "/" and "\" (empty parts dropped), joined
// with "/". "." and ".." stay as they are, so such a key names no file.
std::string lookup_key(std::string_view path);

struct Resolved {
  std::string requested;  // as requested_path gives it
  std::string key;        // the key that was found
  embedded::StoredFile file;
};

// The file for a request: the path, then path + ".html", path + "/index.html", then the entry
// page. Under "/demo/" and "/assets/" a missing file stays missing (nullopt), so that fetches of
// data and scripts fail plainly instead of receiving the entry page.
std::optional<Resolved> resolve_request(const embedded::EmbeddedFileTable& table, std::string_view raw_path);

}  // namespace tindrel::desktop::serving
