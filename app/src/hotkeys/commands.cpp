#include "hotkeys/commands.hpp"

namespace tindrel::hotkeys {
core::Outcome register_all_hotkeys(desktop::AppHandle&, ConflictList&) { return core::not_available("register_all_hotkeys"); }
core::Outcome get_hotkey_conflicts(ConflictList&) { return core::not_available("get_hotkey_conflicts"); }
core::Outcome clear_hotkey_conflicts(ConflictList&) { return core::not_available("clear_hotkey_conflicts"); }
}  // namespace tindrel::hotkeys
