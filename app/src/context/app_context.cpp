/*
 * Assembles the start-up configuration from the header's constants, one window definition and two
 * built-in files that are looked up by path and parsed. The steps run in sequence and the first
 * failure is returned at once, so a caller gets either a complete configuration or one error.
 */
#include "context/app_context.hpp"

#include "core/embedded_resources.hpp"
#include "desktop/app_config_file.hpp"

namespace tindrel::context {

desktop::WindowDefinition main_window_definition() {
  desktop::WindowDefinition w;
  w.label = "main";
  w.url = "index.html";
  w.title = std::string(kProductName);
  w.width = 500;
  w.height = 900;
  w.min_width = 300;
  w.min_height = 400;
  w.center = true;
  w.resizable = true;
  w.transparent = true;
  w.background = {0, 0, 0, 0};
  // Created hidden, so the window stays off the screen until something shows it.
  w.visible = false;
  w.decorations = false;
  w.always_on_top = true;
  w.shadow = true;
  // An icon that is not built in is skipped without an error, so the list can end up shorter or
  // empty.
  for (const char* name : {"icons/32x32.png", "icons/icon-64.png", "icons/128x128.png"}) {
    if (auto png = resources::find(name)) w.icons_png.push_back(*png);
  }
  return w;
}

namespace {

// Turns a failed look-up into an error that names the path, such as "missing built-in
// config/application.json".
desktop::Result<std::string_view> resource(std::string_view path) {
  auto text = resources::find(path);
  if (!text) return std::unexpected("missing built-in " + std::string(path));
  return *text;
}

}  // namespace

desktop::Result<desktop::AppConfig> app_config() {
  desktop::AppConfig c;
  c.identifier = std::string(kIdentifier);
  c.product_name = std::string(kProductName);
  c.version = std::string(kVersion);
  c.windows.push_back(main_window_definition());
  // Built in and checked by the tests: a failure here is a broken build.
  auto application = resource("config/application.json");
  if (!application) return std::unexpected(std::move(application.error()));
  auto file = desktop::parse_app_config_file(*application);
  if (!file) return std::unexpected(std::move(file.error()));
  c.content_security_policy = std::move(file->content_security_policy);
  c.deep_link_schemes = std::move(file->deep_link_schemes);
  c.bundle_type = std::move(file->bundle_type);
  // Reached only once the application file has parsed: if both files are bad, only that one's
  // error is reported.
  auto capabilities = resource("config/capabilities/default.json");
  if (!capabilities) return std::unexpected(std::move(capabilities.error()));
  auto grant = desktop::parse_grant(*capabilities);
  if (!grant) return std::unexpected(std::move(grant.error()));
  c.grant = std::move(*grant);
  return c;
}

}  // namespace tindrel::context
