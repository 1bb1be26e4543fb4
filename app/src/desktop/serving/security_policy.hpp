#pragma once
// The page's content security policy as served: the configured directives plus, for each
// served page, fresh nonces for its style and script tokens and the script hashes.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tindrel::desktop::serving {

using Directive = std::pair<std::string, std::vector<std::string>>;
using Policy = std::vector<Directive>;  // in the configured order

// "name src src; name src" → directives; empty parts are skipped.
Policy parse_policy(std::string_view text);
std::string format_policy(const Policy& policy);

// A 64-bit number from the operating system's secure random source.
using NonceSource = std::function<std::uint64_t()>;
std::uint64_t secure_nonce();

struct ServedPage {
  std::string html;
  std::string policy;  // the Content-Security-Policy header
};

// `page` is the stored page; `file_hashes` and `page_hashes` are space-separated sources.
ServedPage serve_page(std::string_view page, std::string_view configured_policy, std::string_view file_hashes,
                      std::string_view page_hashes, const NonceSource& nonce);

}  // namespace tindrel::desktop::serving
