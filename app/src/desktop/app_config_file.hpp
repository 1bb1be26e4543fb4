#pragma once
// The application configuration file the framework reads at start-up: the page's security
// policy (directives in order), the packaging kind and the plugins' settings. The other build
// and bundle settings are for the packaging step and are not read here.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tindrel::desktop {

struct AppConfigFile {
  std::string content_security_policy;  // "default-src 'self'; connect-src …"
  std::vector<std::string> deep_link_schemes;
  std::string bundle_type;  // `bundle.packaging`; empty when the file names none
};

std::expected<AppConfigFile, std::string> parse_app_config_file(std::string_view json_text);

}  // namespace tindrel::desktop
