#pragma once
// Framework built-ins the page may call besides the application's commands. Their names all
// begin with "plugin:" (the list is documented in bridge_shim.cpp). Only the window labelled
// "main" may use them for now, and each acts on the calling window.
#include <memory>
#include <string_view>

#include "desktop/app.hpp"
#include "desktop/bridge_protocol.hpp"

namespace tindrel::desktop::gtk {

class NativeApp;
class NativeWindow;

inline constexpr std::string_view kBuiltinPrefix = "plugin:";

// False when `call` names no built-in. Main thread only.
bool handle_builtin(NativeApp& app, const std::shared_ptr<NativeWindow>& window, const BridgeCall& call,
                    Resolver& resolver);

}  // namespace tindrel::desktop::gtk
