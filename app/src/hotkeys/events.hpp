#pragma once
// What registration tells the page and the log: result lines, the event of one key press or
// release, the conflict timestamp.
#include <chrono>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/app.hpp"
#include "platform/global_shortcuts.hpp"

namespace tindrel::hotkeys {

inline constexpr std::string_view kTriggeredEvent = "hotkey-triggered";
inline constexpr std::string_view kResultsEvent = "hotkey-registration-results";
inline constexpr std::string_view kConflictsEvent = "hotkey-conflicts";
// The shortcuts reach the program only while one of its windows has the focus.
inline constexpr std::string_view kNeedFocusEvent = "hotkeys-need-focus";

std::string registered_line(std::string_view action, std::string_view binding);
std::string refused_line(std::string_view action, std::string_view binding, std::string_view reason);

std::string parse_failure_reason(std::string_view binding, std::string_view fault);
std::string conflict_reason(std::string_view binding, std::string_view action);
std::string lock_failure_reason();

// Whole seconds since the Unix epoch as decimal text; "0" before the epoch.
std::string unix_timestamp_text(std::chrono::system_clock::time_point at);

// {"action":…,"state":"pressed"|"released"}
nlohmann::ordered_json triggered_payload(std::string_view action, platform::KeyState state);

// The handler bound to one action: logs the press or release and tells the page.
void on_hotkey_event(desktop::AppHandle& app, const std::string& action, const std::string& binding,
                     platform::KeyState state);

}  // namespace tindrel::hotkeys
