/*
 * Exposes a registration run and the conflict list as command outcomes, turning a failed run or a
 * broken lock into core::fail and anything else into a JSON or null reply.
 */
#include "hotkeys/commands.hpp"

#include "hotkeys/events.hpp"
#include "hotkeys/registration.hpp"

namespace tindrel::hotkeys {

core::Outcome register_all_hotkeys(desktop::AppHandle& app, ConflictList& conflicts) {
  auto lines = register_hotkeys(app, conflicts);
  if (!lines) return core::fail(std::move(lines.error()));
  return core::reply_json(nlohmann::json(*lines));
}

core::Outcome get_hotkey_conflicts(ConflictList& conflicts) {
  auto guard = lock_conflicts(conflicts);
  if (!guard) return core::fail(lock_failure_reason());
  // The guard lives until the return, so no run can change the entries while they become JSON.
  return core::reply_json(conflicts_json(guard->entries()));
}

core::Outcome clear_hotkey_conflicts(ConflictList& conflicts) {
  auto guard = lock_conflicts(conflicts);
  if (!guard) return core::fail(lock_failure_reason());
  guard->entries().clear();
  return core::reply_null();
}

}  // namespace tindrel::hotkeys
