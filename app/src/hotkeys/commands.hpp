/*
 * Declares three commands over one shared ConflictList: the first refills it through a
 * registration run, the others read or empty it.
 */
#pragma once
// Hotkey registration commands.
#include "core/outcome.hpp"
#include "desktop/app.hpp"
#include "hotkeys/conflicts.hpp"

namespace tindrel::hotkeys {
core::Outcome register_all_hotkeys(desktop::AppHandle& app, ConflictList& conflicts);
core::Outcome get_hotkey_conflicts(ConflictList& conflicts);
core::Outcome clear_hotkey_conflicts(ConflictList& conflicts);
}  // namespace tindrel::hotkeys
