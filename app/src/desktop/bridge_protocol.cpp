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
  BridgeCall call{cmd->get<std::string>(), nlohmann::json::object(), std::nullopt};
  if (auto a = msg.find("args"); a != msg.end()) call.args = std::move(*a);
  if (auto k = msg.find("kept"); k != msg.end()) {
    auto text = [&](const char* key) -> const std::string* {
      auto it = k->is_object() ? k->find(key) : k->end();
      return it != k->end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    const std::string *arg = text("arg"), *name = text("name"), *prefix = text("prefix");
    if (!arg || !name || !prefix || !call.args.is_object() || !call.args.contains(*arg) || !call.args[*arg].is_string())
      return std::unexpected(std::string("malformed bridge message"));
    call.kept = KeptArgument{*arg, *name, *prefix};
  }
  return call;
}

namespace {

// The longest text at most four levels down; `path` leads to it.
void find_longest(nlohmann::json& value, nlohmann::json& path, int depth, nlohmann::json*& best,
                  nlohmann::json& best_path) {
  if (value.is_string()) {
    if (!best || value.get_ref<const std::string&>().size() > best->get_ref<const std::string&>().size()) {
      best = &value;
      best_path = path;
    }
    return;
  }
  if (depth == 0) return;
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      path.push_back(it.key());
      find_longest(*it, path, depth - 1, best, best_path);
      path.erase(path.size() - 1);
    }
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      path.push_back(i);
      find_longest(value[i], path, depth - 1, best, best_path);
      path.erase(path.size() - 1);
    }
  }
}

}  // namespace

std::optional<LongText> long_text_of(std::string_view json_text) {
  if (json_text.size() < kKeptTextMin) return std::nullopt;
  auto value = core::json::parse_value(json_text);
  if (!value) return std::nullopt;
  nlohmann::json path = nlohmann::json::array(), best_path;
  nlohmann::json* best = nullptr;
  find_longest(*value, path, 4, best, best_path);
  if (!best || best->get_ref<const std::string&>().size() < kKeptTextMin) return std::nullopt;
  return LongText{std::move(best->get_ref<std::string&>()), std::move(best_path)};
}

std::string KeptTexts::keep(std::string text) {
  if (kept_.size() == kKept) kept_.pop_front();
  std::string name = std::to_string(next_++);
  kept_.emplace_back(name, std::move(text));
  return name;
}

std::optional<std::string> KeptTexts::take(std::string_view name) {
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (it->first != name) continue;
    std::string text = std::move(it->second);
    kept_.erase(it);
    return text;
  }
  return std::nullopt;
}

std::string reply_envelope(bool ok, std::string json_text) {
  const std::string_view head = ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
  json_text.insert(0, head);
  json_text += '}';
  return json_text;
}

std::string reply_envelope(std::string json_text, std::string_view kept_name, const nlohmann::json& kept_path) {
  json_text.insert(0, R"({"ok":true,"value":)");
  json_text += R"(,"kept":{"name":)";
  json_text += script_safe_json(nlohmann::json(std::string(kept_name)));
  json_text += R"(,"path":)";
  json_text += script_safe_json(kept_path);
  json_text += "}}";
  return json_text;
}

std::string resend_envelope() { return R"({"ok":false,"resend":true,"error":"the kept text is gone"})"; }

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
