#pragma once
// Framework built-ins the page may call besides the application's commands. Their names all
// begin with "plugin:" (the list is documented in bridge_shim.cpp); the caller has checked the
// permission grant. Each acts on the calling window.
#include <memory>
#include <string_view>

#include "desktop/app.hpp"
#include "desktop/bridge_protocol.hpp"

namespace tindrel::desktop::gtk {

class NativeApp;
class NativeWindow;

// False when `call` names no built-in. Main thread only.
bool handle_builtin(NativeApp& app, const std::shared_ptr<NativeWindow>& window, const BridgeCall& call,
                    Resolver& resolver);

}  // namespace tindrel::desktop::gtk
