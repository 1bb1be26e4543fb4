#include "desktop/bridge_protocol.hpp"

#include "core/json/direct_dump.hpp"
#include "core/json/value_text.hpp"

namespace tindrel::desktop {

Result<BridgeCall> parse_bridge_call(std::string_view message, std::string_view token) {
  auto parsed = core::json::parse_value(message);
  if (!parsed) return std::unexpected("malformed bridge message: " + parsed.error());
  if (!parsed->is_object()) return std::unexpected(std::string("malformed bridge message"));
  auto& msg = *parsed;
  auto t = msg.find("token");
  if (t == msg.end() || !t->is_string() || t->get_ref<const std::string&>() != token) {
    return std::unexpected(std::string("bridge call refused: not from the application's page"));
  }
  auto cmd = msg.find("cmd");
  if (cmd == msg.end() || !cmd->is_string()) return std::unexpected(std::string("malformed bridge message"));
  BridgeCall call{cmd->get<std::string>(), nlohmann::json::object()};
  if (auto a = msg.find("args"); a != msg.end()) call.args = std::move(*a);
  return call;
}

std::string reply_envelope(bool ok, std::string json_text) {
  const std::string_view head = ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
  json_text.insert(0, head);
  json_text += '}';
  return json_text;
}

std::string script_safe_json(const nlohmann::json& value) {
  return core::json::dump_compact(value, true);
}

std::string script_safe_json(const nlohmann::ordered_json& value) {
  return core::json::dump_compact(value, true);
}

std::string event_script(std::string_view event, std::string_view payload_json) {
  std::string out = "window.__TINDREL__.__deliver(";
  out += script_safe_json(nlohmann::json(std::string(event)));
  out += ',';
  out += payload_json;
  out += ')';
  return out;
}

bool is_app_uri(std::string_view uri) {
  // The page's own origin only: another host under the scheme is not ours.
  constexpr std::string_view origin = "app://localhost";
  if (!uri.starts_with(origin)) return false;
  return uri.size() == origin.size() || uri[origin.size()] == '/' || uri[origin.size()] == '?' ||
         uri[origin.size()] == '#';
}

}  // namespace tindrel::desktop
