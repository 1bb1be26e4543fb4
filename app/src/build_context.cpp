#include "build_context.hpp"

#include "context/app_context.hpp"
#include "desktop/assets.hpp"

namespace tindrel::context {

desktop::AppContext build_app_context() {
  desktop::AppContext ctx;
  ctx.config = app_config();
  ctx.web_table = desktop::embedded_web_table();
  return ctx;
}

}  // namespace tindrel::context
