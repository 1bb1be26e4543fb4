#pragma once
// The web side of a window: one ephemeral web context serving the embedded files on the
// `app` scheme, and web views with the bridge, locked to that scheme.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "desktop/builder.hpp"
#include "desktop/embedded/file_table.hpp"

namespace tindrel::desktop::gtk {

class NativeApp;
class NativeWindow;

inline constexpr const char* kAppOrigin = "app://localhost/";

struct WebSetup {
  embedded::EmbeddedFileTable table;
  std::string csp;  // as configured; each page adds its own sources when served
  bool automation = false;
};

// `setup` and `app` must outlive the context.
WebKitWebContext* create_web_context(const WebSetup& setup, NativeApp& app);

// Software GL compositing costs about 100 MB and many frames a second; an opaque window (no
// compositing manager, or screenshot mode) renders as well without it. A transparent one keeps
// it: without, alpha piles up over stale content.
void render_without_compositing(WebKitSettings* settings);

// A view for `window` on `context`, with the bridge shim and the navigation lock.
WebKitWebView* create_web_view(WebKitWebContext* context, NativeApp& app, const std::shared_ptr<NativeWindow>& window,
                               bool controlled_by_automation);

}  // namespace tindrel::desktop::gtk
