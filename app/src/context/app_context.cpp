#include "context/app_context.hpp"

#include "desktop/assets.hpp"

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
  w.visible = false;
  w.decorations = false;
  w.always_on_top = true;
  w.shadow = true;
  return w;
}

desktop::AppConfig app_config() {
  desktop::AppConfig c;
  c.identifier = std::string(kIdentifier);
  c.product_name = std::string(kProductName);
  c.version = std::string(kVersion);
  c.windows.push_back(main_window_definition());
  c.deep_link_schemes = {"tindrel"};
  return c;
}

desktop::AppContext build_app_context() {
  desktop::AppContext ctx;
  ctx.config = app_config();
  ctx.assets = [](std::string_view path) { return desktop::find_web_asset(path); };
  return ctx;
}

}  // namespace tindrel::context
