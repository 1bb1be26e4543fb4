#pragma once
// Binding texts ("Ctrl+Alt+K") read into key combinations.
#include <expected>
#include <string>
#include <string_view>

#include "platform/global_shortcuts.hpp"

namespace tindrel::hotkeys {

// Modifier names (any letter case): Ctrl/Control, Alt/Option, Shift, Meta/Super/Cmd/Command/Win.
// Keys: letters, digits, F1-F24, = - [ ] ; ' , . / \ `, arrows (Up or ArrowUp, ...), Space,
// Enter, Tab, Escape, Backspace, Delete, Insert, Home, End, PageUp, PageDown. Blanks around
// each piece are ignored. Fails with a description of the fault.
std::expected<platform::KeyCombination, std::string> parse_shortcut(std::string_view text);

}  // namespace tindrel::hotkeys
