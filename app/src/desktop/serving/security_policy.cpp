/*
 * Builds the Content-Security-Policy that goes with one served page. The configured text is parsed
 * into ordered directives, the page's nonce tokens are replaced by fresh numbers, and those same
 * numbers are added to the policy before it is written out again. The page and its policy
 * therefore belong together: a policy from another call would not carry this page's nonces.
 */
#include "desktop/serving/security_policy.hpp"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/http/http.hpp"
#include "desktop/embedded/nonce_tokens.hpp"

namespace tindrel::desktop::serving {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Runs of white space count as one separator, and blank input gives an empty list.
std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_space(s[i])) ++i;
    std::size_t start = i;
    while (i < s.size() && !is_space(s[i])) ++i;
    if (i > start) out.emplace_back(s.substr(start, i - start));
  }
  return out;
}

// Replaces each token by a new nonce and returns the nonces as "'nonce-N'" sources.
std::vector<std::string> fill_tokens(std::string& html, std::string_view token, const NonceSource& nonce) {
  std::vector<std::string> sources;
  std::size_t at = 0;
  while ((at = html.find(token, at)) != std::string::npos) {
    std::string number = std::to_string(nonce());
    html.replace(at, token.size(), number);
    // The search goes on after the inserted number, so replaced text is not scanned again. Each
    // token gets its own nonce, so two script tokens give two sources.
    at += number.size();
    sources.push_back("'nonce-" + number + "'");
  }
  return sources;
}

// With nothing to add, the policy stays as configured. Otherwise the directive is created if
// absent, and 'self' is put in when missing: a new script-src replaces default-src for scripts, so
// without it the page's own files could be refused.
void add_sources(Policy& policy, std::string_view name, const std::vector<std::string>& additions) {
  if (additions.empty()) return;
  auto it = std::find_if(policy.begin(), policy.end(), [&](const Directive& d) { return d.first == name; });
  if (it == policy.end()) {
    policy.emplace_back(std::string(name), std::vector<std::string>{});
    // emplace_back may move the vector's storage, so the iterator is taken afresh.
    it = std::prev(policy.end());
  }
  auto& sources = it->second;
  if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) sources.emplace_back("'self'");
  sources.insert(sources.end(), additions.begin(), additions.end());
}

}  // namespace

Policy parse_policy(std::string_view text) {
  Policy policy;
  std::size_t start = 0;
  // A trailing ";" or ";;" gives a part without words, which is skipped. "img-src * data:;"
  // becomes one directive with two sources.
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    auto parts = words(text.substr(start, end - start));
    if (!parts.empty()) {
      Directive d{std::move(parts.front()), {}};
      d.second.assign(std::make_move_iterator(parts.begin() + 1), std::make_move_iterator(parts.end()));
      policy.push_back(std::move(d));
    }
    start = end + 1;
  }
  return policy;
}

// Directives are joined by "; " with no trailing separator; one without sources is written as its
// bare name.
std::string format_policy(const Policy& policy) {
  std::string out;
  for (const auto& [name, sources] : policy) {
    if (!out.empty()) out += "; ";
    out += name;
    for (const auto& s : sources) out.append(" ").append(s);
  }
  return out;
}

std::uint64_t secure_nonce() {
  std::uint64_t value = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&value);
  std::size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
  // continues from what it has until all eight bytes are filled.
  while (got < sizeof value) {
    ssize_t n = getrandom(bytes + got, sizeof value - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      // Without secure randomness a nonce would be guessable: stop rather than serve one.
      std::abort();
    }
  }
  return value;
}

ServedPage serve_page(std::string_view page, std::string_view configured_policy, std::string_view file_hashes,
                      std::string_view page_hashes, const NonceSource& nonce) {
  // The page is made valid UTF-8 first, so the tokens are replaced in the very text that is sent.
  ServedPage out{core::http::utf8_lossy(page), {}};
  Policy policy = parse_policy(configured_policy);
  auto scripts = fill_tokens(out.html, embedded::kScriptNonceToken, nonce);
  auto styles = fill_tokens(out.html, embedded::kStyleNonceToken, nonce);
  // Both sets of hashes join the script nonces; styles get nonces only. A page without script
  // tokens still gets a script-src entry if it has hashes.
  for (auto& h : words(file_hashes)) scripts.push_back(std::move(h));
  for (auto& h : words(page_hashes)) scripts.push_back(std::move(h));
  add_sources(policy, "script-src", scripts);
  add_sources(policy, "style-src", styles);
  out.policy = format_policy(policy);
  return out;
}

}  // namespace tindrel::desktop::serving
