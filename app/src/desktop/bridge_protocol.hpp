#pragma once
// The wire format between the page's shim and the desktop layer: call messages, reply
// envelopes and the script that delivers an event. Pure text handling, usable headless.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/window.hpp"

namespace tindrel::desktop {

struct BridgeCall {
  std::string command;
  nlohmann::json args;  // {} when the page sent none
};

// A call message is {"token": text, "cmd": text, "args": any}. The token proves that the
// message came from the shim of the top frame; a wrong or missing one refuses the call.
Result<BridgeCall> parse_bridge_call(std::string_view message, std::string_view token);

// The reply the shim turns into resolve(value) or reject(error); `json_text` is JSON, wrapped
// where it lies (a capture's megabytes are not copied again).
std::string reply_envelope(bool ok, std::string json_text);

// Script handing one event to the page's listeners; `payload_json` is JSON.
std::string event_script(std::string_view event, std::string_view payload_json);

// Only pages of our own origin (app://localhost) may talk to the core or be navigated to.
bool is_app_uri(std::string_view uri);

// JSON text of any value, safe to place inside a script (non-ASCII escaped).
std::string script_safe_json(const nlohmann::json& value);
std::string script_safe_json(const nlohmann::ordered_json& value);

}  // namespace tindrel::desktop
