#include "hotkeys/registration.hpp"

#include "core/log.hpp"
#include "core/runtime.hpp"
#include "hotkeys/events.hpp"
#include "hotkeys/shortcut.hpp"
#include "platform/global_shortcuts.hpp"
#include "settings/hotkeys.hpp"
#include "settings/store.hpp"

namespace tindrel::hotkeys {
namespace {

spdlog::logger& log() { return core::log::target("tindrel_app_lib"); }

constexpr const char* kNoFacility = "no global-shortcut facility on this display";

}  // namespace

std::expected<std::vector<std::string>, std::string> register_hotkeys(desktop::AppHandle& app,
                                                                      ConflictList& conflicts) {
  std::lock_guard run(conflicts.runs);
  auto settings = settings::load_settings();
  if (!settings) return std::unexpected(std::move(settings.error()));

  auto shortcuts = app.state().get<platform::GlobalShortcuts>();
  if (shortcuts) {
    if (auto dropped = shortcuts->unregister_all(); !dropped) {
      log().warn("Failed to unregister all shortcuts: {}", dropped.error());
    }
  }
  if (auto guard = lock_conflicts(conflicts)) guard->entries().clear();

  std::vector<std::string> lines;
  lines.reserve(settings::kActionCount);
  for (auto& [action, binding] : settings::action_bindings(settings->hotkeys)) {
    auto combination = parse_shortcut(binding);
    if (!combination) {
      lines.push_back(refused_line(action, binding, parse_failure_reason(binding, combination.error())));
      continue;
    }
    auto handler = [&app, action, binding](platform::KeyState state) { on_hotkey_event(app, action, binding, state); };
    auto registered = shortcuts ? shortcuts->register_combination(*combination, std::move(handler))
                                : std::expected<void, std::string>(std::unexpected(std::string(kNoFacility)));
    if (registered) {
      log().debug("Registered hotkey: {} ({})", binding, action);
      lines.push_back(registered_line(action, binding));
      continue;
    }
    log().warn("Failed to register hotkey {} ({}): {}", binding, action, registered.error());
    std::string reason;
    if (auto guard = lock_conflicts(conflicts)) {
      guard->entries().push_back({binding, action, unix_timestamp_text(std::chrono::system_clock::now())});
      reason = conflict_reason(binding, action);
    } else {
      reason = lock_failure_reason();
    }
    lines.push_back(refused_line(action, binding, reason));
  }
  return lines;
}

void run_startup_registration(desktop::AppHandle& app, ConflictList& conflicts) {
  auto lines = register_hotkeys(app, conflicts);
  if (!lines) {
    log().error("Failed to register hotkeys: {}", lines.error());
    (void)app.emit(kResultsEvent, nlohmann::ordered_json::array({"ERROR: " + lines.error()}));
    return;
  }
  for (const auto& line : *lines) log().debug("Hotkey registration: {}", line);
  (void)app.emit(kResultsEvent, nlohmann::ordered_json(*lines));
  // Held through the emit, so the reported list is the list at that moment.
  auto guard = lock_conflicts(conflicts);
  if (!guard || guard->entries().empty()) return;
  log().warn("Detected {} hotkey conflicts on startup", guard->entries().size());
  if (auto sent = app.emit(kConflictsEvent, conflicts_json(guard->entries())); !sent) {
    log().error("Failed to emit conflicts event: {}", sent.error());
  }
}

void register_hotkeys_at_startup(std::shared_ptr<desktop::AppHandle> app, std::shared_ptr<ConflictList> conflicts) {
  // The delay runs on the runtime's timer, not on a blocked worker.
  core::spawn_after(kStartupDelay, [app = std::move(app), conflicts = std::move(conflicts)] {
    run_startup_registration(*app, *conflicts);
  });
}

}  // namespace tindrel::hotkeys
