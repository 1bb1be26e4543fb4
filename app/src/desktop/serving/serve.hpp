#pragma once
// Answering one request of the page's origin from the embedded files.
#include <optional>
#include <string>
#include <string_view>

#include "desktop/embedded/file_table.hpp"
#include "desktop/serving/security_policy.hpp"

namespace tindrel::desktop::serving {

struct WebResponse {
  int status = 200;
  std::string_view reason = "OK";
  std::string_view content_type;
  std::string body;
  std::optional<std::string> content_security_policy;  // pages only
};

WebResponse serve_request(const embedded::EmbeddedFileTable& table, std::string_view configured_policy,
                          std::string_view raw_path, const NonceSource& nonce = secure_nonce);

}  // namespace tindrel::desktop::serving
