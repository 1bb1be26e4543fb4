#pragma once
// The page side of the bridge, injected at document start into the top frame.
#include <string>
#include <string_view>

namespace tindrel::desktop::gtk {

inline constexpr const char* kBridgeHandler = "tindrel";

// The shim's source with the window's bridge token built in.
std::string bridge_shim_source(std::string_view token);

}  // namespace tindrel::desktop::gtk
