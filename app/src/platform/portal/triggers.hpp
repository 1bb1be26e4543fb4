#pragma once
// Key combinations in the text form of the desktop portal's shortcuts ("CTRL+ALT+f": the
// modifiers CTRL, ALT, SHIFT, LOGO, then the key's keysym name), and back.
#include <optional>
#include <string>
#include <string_view>

#include "platform/global_shortcuts.hpp"

namespace tindrel::platform {

std::string portal_trigger(const KeyCombination& combination);

// A trigger as a desktop reports it: the form above or the usual "Ctrl+Alt+F" (any letter case,
// Control/Super/Meta spelt out, a key given by its character). nullopt when it reads as neither.
std::optional<KeyCombination> read_trigger(std::string_view text);

}  // namespace tindrel::platform
