/*
 * Turns the bindings in the settings into registered shortcuts and reports the outcome. A run
 * clears the old shortcuts and conflicts, parses every binding, registers the parsed ones as one
 * set, then matches the results back to their bindings. Refusals by the facility land in the
 * shared ConflictList, which the start-up path reads afterwards to emit its events. Two locks are
 * involved: one spans the whole run, the other is taken briefly for each access to the list.
 */
#include "hotkeys/registration.hpp"

#include <array>
#include <utility>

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
constexpr const char* kNoResult = "the global-shortcut facility gave no result for the combination";

// What a desktop that lists the program's shortcuts shows for each action.
std::string_view action_description(std::string_view action) {
  // The array has kActionCount slots: a surplus row fails to compile, while a missing one leaves
  // an empty pair, and its action is then shown under its own name.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, settings::kActionCount> kDescriptions{{
      {"captureWindow", "Solve from a chosen window"},
      {"captureFull", "Solve from the full screen"},
      {"captureClipboard", "Solve from the clipboard"},
      {"modeToggle", "Switch between coding and system design"},
      {"debug", "Debug the coding answer"},
      {"enhance", "Enhance the design answer"},
      {"reset", "Reset the session"},
      {"fontUp", "Larger text"},
      {"fontDown", "Smaller text"},
      {"transparencyUp", "More transparent"},
      {"transparencyDown", "More opaque"},
      {"privacyToggle", "Privacy overlay on or off"},
      {"info", "Show or hide the quick reference"},
      {"scrollUp", "Scroll up"},
      {"scrollDown", "Scroll down"},
      {"scrollLeft", "Scroll the diagrams left"},
      {"scrollRight", "Scroll the diagrams right"},
      {"moveWindowLeft", "Move the overlay left"},
      {"moveWindowRight", "Move the overlay right"},
      {"moveWindowUp", "Move the overlay up"},
      {"moveWindowDown", "Move the overlay down"},
      {"quit", "Quit"},
      {"diagramOrientationToggle", "Turn the diagrams' direction"},
  }};
  for (const auto& [name, text] : kDescriptions) {
    if (name == action) return text;
  }
  return action;
}

}  // namespace

std::expected<std::vector<std::string>, std::string> register_hotkeys(desktop::AppHandle& app,
                                                                      ConflictList& conflicts) {
  // Separate from the list's own mutex, so the conflicts can still be read or cleared while a run
  // is under way.
  std::lock_guard run(conflicts.runs);
  auto settings = settings::load_settings();
  // Leaving here, before anything is unregistered or cleared, keeps the earlier shortcuts and
  // conflicts in place.
  if (!settings) return std::unexpected(std::move(settings.error()));

  auto shortcuts = app.state().get<platform::GlobalShortcuts>();
  if (shortcuts) {
    if (auto dropped = shortcuts->unregister_all(); !dropped) {
      // Not fatal: the run goes on, and any binding refused as a result is reported in its own
      // line.
      log().warn("Failed to unregister all shortcuts: {}", dropped.error());
    }
  }
  // The guard ends with this statement, which matters because the loop below locks the same
  // non-recursive mutex again. A broken list is left as it is.
  if (auto guard = lock_conflicts(conflicts)) guard->entries().clear();

  // Every binding that parses is registered in one set, so a facility that binds a whole set
  // at once (the desktop portal) sees all of them together.
  const auto bindings = settings::action_bindings(settings->hotkeys);
  // One slot per binding, filled by index, keeps the lines in settings order although parse
  // failures are written first and the rest later.
  std::vector<std::string> lines(bindings.size());
  std::vector<platform::ShortcutRequest> requests;
  // Maps the k-th request to its binding. If the second of three bindings fails to parse, this
  // holds 0 and 2, and results[1] belongs to lines[2].
  std::vector<std::size_t> requested_lines;
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    const auto& [action, binding] = bindings[i];
    auto combination = parse_shortcut(binding);
    if (!combination) {
      // A binding that doesn't parse gets a line but no conflict entry, since the facility never
      // saw it.
      lines[i] = refused_line(action, binding, parse_failure_reason(binding, combination.error()));
      continue;
    }
    // Action and binding are copied because the bindings vector ends with this call. The app is
    // held by reference and must outlive the registered shortcuts.
    auto handler = [&app, action, binding](platform::KeyState state) { on_hotkey_event(app, action, binding, state); };
    requests.push_back({action, std::string(action_description(action)), *combination, std::move(handler)});
    requested_lines.push_back(i);
  }
  // Without a facility every request receives the same refusal, so the loop below needs no
  // separate case.
  auto results = shortcuts ? shortcuts->register_set(std::move(requests))
                           : std::vector<std::expected<void, std::string>>(requested_lines.size(),
                                                                           std::unexpected(std::string(kNoFacility)));
  for (std::size_t k = 0; k < requested_lines.size(); ++k) {
    const auto& [action, binding] = bindings[requested_lines[k]];
    std::string& line = lines[requested_lines[k]];
    // A result list shorter than the requests counts as refusal for the remainder. The conditional
    // yields a temporary, which the const reference keeps alive for this pass.
    const auto& registered = k < results.size()
                                 ? results[k]
                                 : std::expected<void, std::string>(std::unexpected(std::string(kNoResult)));
    if (registered) {
      log().debug("Registered hotkey: {} ({})", binding, action);
      line = registered_line(action, binding);
      continue;
    }
    // The facility's own error text goes to the log alone; the result line carries the general
    // conflict reason.
    log().warn("Failed to register hotkey {} ({}): {}", binding, action, registered.error());
    std::string reason;
    if (auto guard = lock_conflicts(conflicts)) {
      guard->entries().push_back({binding, action, unix_timestamp_text(std::chrono::system_clock::now())});
      reason = conflict_reason(binding, action);
    } else {
      reason = lock_failure_reason();
    }
    line = refused_line(action, binding, reason);
  }
  return lines;
}

void run_startup_registration(desktop::AppHandle& app, ConflictList& conflicts) {
  auto lines = register_hotkeys(app, conflicts);
  // On failure the results event still carries an array, with a single text starting with "ERROR:
  // ".
  if (!lines) {
    log().error("Failed to register hotkeys: {}", lines.error());
    (void)app.emit(kResultsEvent, nlohmann::ordered_json::array({"ERROR: " + lines.error()}));
    return;
  }
  for (const auto& line : *lines) log().debug("Hotkey registration: {}", line);
  (void)app.emit(kResultsEvent, nlohmann::ordered_json(*lines));
  if (auto shortcuts = app.state().get<platform::GlobalShortcuts>(); shortcuts && !shortcuts->system_wide()) {
    (void)app.emit(kNeedFocusEvent, nlohmann::ordered_json());
  }
  // Held through the emit, so the reported list is the list at that moment.
  auto guard = lock_conflicts(conflicts);
  // A broken lock ends the run quietly here; any refusal line written under it already names the
  // lock failure.
  if (!guard || guard->entries().empty()) return;
  log().warn("Detected {} hotkey conflicts on startup", guard->entries().size());
  if (auto sent = app.emit(kConflictsEvent, conflicts_json(guard->entries())); !sent) {
    log().error("Failed to emit conflicts event: {}", sent.error());
  }
}

// Both shared pointers move into the delayed task, so the app handle and the list stay alive until
// it has run.
void register_hotkeys_at_startup(std::shared_ptr<desktop::AppHandle> app, std::shared_ptr<ConflictList> conflicts) {
  // The delay runs on the runtime's timer, not on a blocked worker.
  core::spawn_after(kStartupDelay, [app = std::move(app), conflicts = std::move(conflicts)] {
    run_startup_registration(*app, *conflicts);
  });
}

}  // namespace tindrel::hotkeys
