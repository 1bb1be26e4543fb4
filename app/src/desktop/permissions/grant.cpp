/*
 * Turns the grant's JSON text into lists and then checks command keys and URLs against them.
 * Parsing leaves the command keys sorted, and the command check depends on that order for its
 * binary search. Missing fields fall back to the stricter reading: empty lists permit nothing, and
 * local content only stays on. Failures come back as error texts in std::expected.
 */
#include "desktop/permissions/grant.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json/value_text.hpp"
#include "core/utf8_prefix.hpp"

namespace tindrel::desktop {
namespace {

// An absent key gives an empty list, not an error. A present key must hold an array of strings
// only, so one number among them rejects the whole list.
std::expected<std::vector<std::string>, std::string> text_list(const nlohmann::json& doc, const char* key) {
  std::vector<std::string> out;
  auto it = doc.find(key);
  if (it == doc.end()) return out;
  if (!it->is_array()) return std::unexpected(fmt::format("permission grant: `{}` must be a list of texts", key));
  for (const auto& v : *it) {
    if (!v.is_string()) return std::unexpected(fmt::format("permission grant: `{}` must be a list of texts", key));
    out.push_back(v.get<std::string>());
  }
  return out;
}

}  // namespace

std::expected<PermissionGrant, std::string> parse_grant(std::string_view json_text) {
  auto parsed = core::json::parse_value(json_text);
  if (!parsed) return std::unexpected(fmt::format("permission grant: not a JSON object: {}", parsed.error()));
  if (!parsed->is_object()) return std::unexpected(std::string("permission grant: not a JSON object"));
  const auto& doc = *parsed;
  PermissionGrant g;
  auto windows = text_list(doc, "windows");
  auto commands = text_list(doc, "permissions");
  if (!windows) return std::unexpected(windows.error());
  if (!commands) return std::unexpected(commands.error());
  g.windows = std::move(*windows);
  g.commands = std::move(*commands);
  if (auto local = doc.find("local"); local != doc.end()) {
    // The type is tested before get, which would throw on a mismatch instead of returning an
    // error.
    if (!local->is_boolean()) return std::unexpected(std::string("permission grant: `local` must be true or false"));
    g.local_content_only = local->get<bool>();
  }
  if (auto opener = doc.find("opener"); opener != doc.end()) {
    // Without this test a value such as 5 would pass as an opener with two empty lists, since find
    // on a non-object finds nothing.
    if (!opener->is_object()) return std::unexpected(std::string("permission grant: `opener` must be an object"));
    auto allow = text_list(*opener, "allow");
    auto deny = text_list(*opener, "deny");
    if (!allow) return std::unexpected(allow.error());
    if (!deny) return std::unexpected(deny.error());
    g.opener = {std::move(*allow), std::move(*deny)};
  }
  // check_builtin uses binary_search, which needs this order; a grant filled in by other means
  // must be sorted too.
  std::sort(g.commands.begin(), g.commands.end());
  return g;
}

// The key, the window label and the kind of content must all pass, and the error does not tell
// which one failed.
std::expected<void, std::string> check_builtin(const PermissionGrant& grant, std::string_view key,
                                               std::string_view window_label, bool local_content) {
  const bool listed = std::binary_search(grant.commands.begin(), grant.commands.end(), key);
  const bool window = std::find(grant.windows.begin(), grant.windows.end(), window_label) != grant.windows.end();
  if (listed && window && (local_content || !grant.local_content_only)) return {};
  return std::unexpected(fmt::format("Command {} not allowed by ACL", core::echoed(key)));
}

// The pattern must cover the whole text, case-sensitively, and "*" also matches an empty run or a
// "/". For "a*c" on "abcc", the star first takes nothing, then "b", then matches "c" too early;
// going back once more lets it take "bc" and the last "c" ends the match.
bool glob_match(std::string_view pattern, std::string_view text) {
  // Greedy matching with one back-track point: linear in practice, no recursion.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // The latest star takes one more character and matching restarts just after it. Earlier
      // stars never need revisiting.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::expected<void, std::string> check_url_scope(const UrlScope& scope, std::string_view url) {
  auto matches = [&](const std::vector<std::string>& patterns) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return glob_match(p, url); });
  };
  // Deny wins over allow, and an empty allow list refuses every URL.
  if (matches(scope.allow) && !matches(scope.deny)) return {};
  return std::unexpected(fmt::format("Not allowed to open url {}", core::echoed(url)));
}

}  // namespace tindrel::desktop
