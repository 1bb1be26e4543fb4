#pragma once
// The complete application context: the configuration plus the embedded front end, which only
// the program links.
#include "desktop/builder.hpp"

namespace tindrel::context {
// The configuration, or what is wrong with its built-in files.
desktop::Result<desktop::AppContext> build_app_context();
}  // namespace tindrel::context
