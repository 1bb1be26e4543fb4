/*
 * Parses the application configuration and picks out the security policy, the packaging kind and
 * the deep-link schemes. Only the policy is required; the others stay empty when the file does not
 * name them. The first setting of a wrong type ends the read with an error text.
 */
#include "desktop/app_config_file.hpp"

#include <nlohmann/json.hpp>

#include "core/json/value_text.hpp"

namespace tindrel::desktop {
namespace {
std::unexpected<std::string> bad(std::string_view what) {
  return std::unexpected("application configuration: " + std::string(what));
}
}  // namespace

std::expected<AppConfigFile, std::string> parse_app_config_file(std::string_view json_text) {
  // Ordered: the policy's directives keep the file's order.
  auto parsed = core::json::parse_ordered_value(json_text);
  if (!parsed) return bad("not a JSON object: " + parsed.error());
  if (!parsed->is_object()) return bad("not a JSON object");
  const auto& doc = *parsed;
  AppConfigFile out;
  auto policy = doc.find("security_policy");
  if (policy == doc.end() || !policy->is_object()) return bad("`security_policy` must be an object");
  for (const auto& [name, sources] : policy->items()) {
    if (!sources.is_string()) return bad("each `security_policy` directive must be a text of sources");
    // Directives are joined into one policy line: "default-src" with "'self'" and "img-src" with
    // "data:" give "default-src 'self'; img-src data:". A directive with empty sources is written
    // as its bare name.
    if (!out.content_security_policy.empty()) out.content_security_policy += "; ";
    out.content_security_policy += name;
    const auto& text = sources.get_ref<const std::string&>();
    if (!text.empty()) out.content_security_policy.append(" ").append(text);
  }
  // A bundle that is not an object is passed over like a missing one, but a packaging value that
  // is not a text is an error.
  if (auto bundle = doc.find("bundle"); bundle != doc.end() && bundle->is_object()) {
    if (auto packaging = bundle->find("packaging"); packaging != bundle->end()) {
      if (!packaging->is_string()) return bad("bundle `packaging` must be a text");
      out.bundle_type = packaging->get<std::string>();
    }
  }
  // Points into the parsed document, which lives until the function returns. It stays null when a
  // level on the way down is absent.
  const nlohmann::ordered_json* schemes = nullptr;
  if (auto plugins = doc.find("plugins"); plugins != doc.end() && plugins->is_object()) {
    if (auto link = plugins->find("deep-link"); link != plugins->end()) {
      if (!link->is_object()) return bad("`deep-link` must be an object");
      if (auto desktop = link->find("desktop"); desktop != link->end() && desktop->is_object()) {
        if (auto s = desktop->find("schemes"); s != desktop->end()) schemes = &*s;
      }
    }
  }
  if (schemes) {
    if (!schemes->is_array()) return bad("deep-link `schemes` must be a list of texts");
    for (const auto& s : *schemes) {
      if (!s.is_string()) return bad("deep-link `schemes` must be a list of texts");
      out.deep_link_schemes.push_back(s.get<std::string>());
    }
  }
  return out;
}

}  // namespace tindrel::desktop
