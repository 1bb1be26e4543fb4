/*
 * Joins the configuration and the embedded web table into one context, passing a configuration
 * error on before a context is made.
 */
#include "build_context.hpp"

#include "context/app_context.hpp"
#include "desktop/assets.hpp"

namespace tindrel::context {

desktop::Result<desktop::AppContext> build_app_context() {
  auto config = app_config();
  if (!config) return std::unexpected(std::move(config.error()));
  desktop::AppContext ctx;
  ctx.config = std::move(*config);
  ctx.web_table = desktop::embedded_web_table();
  return ctx;
}

}  // namespace tindrel::context
