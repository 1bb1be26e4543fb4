/*
 * Builds the texts and JSON that report hotkey activity, keeping no state. During registration a
 * reason function's text goes into refused_line, so each refusal becomes one line with action,
 * binding and cause. Later, a bound shortcut calls on_hotkey_event, which logs the key state and
 * emits it as a payload.
 */
#include "hotkeys/events.hpp"

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/utf8_prefix.hpp"
#include "hotkeys/conflicts.hpp"

namespace tindrel::hotkeys {
namespace {
spdlog::logger& log() { return core::log::target("tindrel_app_lib"); }
std::string_view state_word(platform::KeyState state) {
  return state == platform::KeyState::Pressed ? "pressed" : "released";
}
}  // namespace

std::string registered_line(std::string_view action, std::string_view binding) {
  return fmt::format("\u2713 {}: {}", action, core::echoed(binding));
}

// The reason goes in as it is, while the binding passes through core::echoed first; the reason
// functions have already done that for the binding they quote.
std::string refused_line(std::string_view action, std::string_view binding, std::string_view reason) {
  return fmt::format("\u2717 {}: {} - {}", action, core::echoed(binding), reason);
}

std::string parse_failure_reason(std::string_view binding, std::string_view fault) {
  return fmt::format("Failed to parse shortcut '{}': {}", core::echoed(binding), fault);
}

std::string conflict_reason(std::string_view binding, std::string_view action) {
  return fmt::format("Conflict detected for hotkey {} ({})", core::echoed(binding), action);
}

std::string lock_failure_reason() { return fmt::format("Failed to lock conflicts: {}", kPoisonedLock); }

std::string unix_timestamp_text(std::chrono::system_clock::time_point at) {
  // The cast drops fractions toward zero, so 1.9 seconds after the epoch gives "1" and half a
  // second before it gives "0" even without the sign test.
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
  return seconds < 0 ? std::string("0") : std::to_string(seconds);
}

nlohmann::ordered_json triggered_payload(std::string_view action, platform::KeyState state) {
  // ordered_json keeps insertion order, so the order of these assignments is the order of the keys
  // in the output.
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  payload["action"] = std::string(action);
  payload["state"] = std::string(state_word(state));
  return payload;
}

void on_hotkey_event(desktop::AppHandle& app, const std::string& action, const std::string& binding,
                     platform::KeyState state) {
  log().debug("Hotkey {}: {} ({})", state_word(state), action, binding);
  // A failed emit is logged and goes no further, as the handler has no caller to report to.
  if (auto sent = app.emit(kTriggeredEvent, triggered_payload(action, state)); !sent) {
    log().error("Failed to emit hotkey event: {}", sent.error());
  }
}

nlohmann::ordered_json conflict_json(const HotkeyConflict& conflict) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["hotkey"] = conflict.hotkey;
  out["action"] = conflict.action;
  out["timestamp"] = conflict.timestamp;
  return out;
}

nlohmann::ordered_json conflicts_json(const std::vector<HotkeyConflict>& conflicts) {
  // Starting from an array makes an empty list come out as [] and not as null.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& c : conflicts) out.push_back(conflict_json(c));
  return out;
}

}  // namespace tindrel::hotkeys
