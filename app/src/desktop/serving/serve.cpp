/*
 * Resolves the path, decompresses the file and, for HTML, fills in nonces and attaches the
 * matching policy; an unresolved path gives 404 and a failed decompression 500 with the error as
 * its text.
 */
#include "desktop/serving/serve.hpp"

#include "desktop/serving/content_type.hpp"
#include "desktop/serving/request_path.hpp"

namespace tindrel::desktop::serving {

WebResponse serve_request(const embedded::EmbeddedFileTable& table, std::string_view configured_policy,
                          std::string_view raw_path, const NonceSource& nonce) {
  auto found = resolve_request(table, raw_path);
  if (!found) return WebResponse{404, "Not Found", "text/plain", "Not Found", std::nullopt};
  auto bytes = embedded::decompress(found->file);
  if (!bytes) return WebResponse{500, "Internal Server Error", "text/plain", bytes.error(), std::nullopt};
  WebResponse r;
  // The key found decides, not the requested path: "/settings" answered by "/index.html" still
  // needs its nonces and policy.
  if (found->key.ends_with(".html")) {
    auto page = serve_page(*bytes, configured_policy, table.file_script_hashes(), table.page_script_hashes(found->key),
                           nonce);
    r.body = std::move(page.html);
    r.content_security_policy = std::move(page.policy);
  } else {
    r.body = std::move(*bytes);
  }
  // The view stays valid after found is gone, since it points to a literal.
  r.content_type = content_type(found->requested, r.body);
  return r;
}

}  // namespace tindrel::desktop::serving
