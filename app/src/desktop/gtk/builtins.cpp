/*
 * Answers the built-in commands a page can invoke by looking the command's name up in a fixed
 * table of handlers. Each handler receives a Ctx and returns either a JSON value or an error text,
 * and those that take arguments check them before acting. handle_builtin turns the outcome into
 * one resolve or one reject. For a name outside the table it returns false and leaves the resolver
 * untouched, so the caller still has to answer the call.
 */
#include "desktop/gtk/builtins.hpp"

#include <cmath>
#include <functional>
#include <string>
#include <unordered_map>

#include <fmt/format.h>
#include <gio/gio.h>

#include "desktop/deep_link_plugin.hpp"
#include "desktop/gtk/native_app.hpp"
#include "desktop/gtk/page_fonts_file.hpp"
#include "desktop/gtk/page_script_engine.hpp"

namespace tindrel::desktop::gtk {
namespace {

using Json = nlohmann::ordered_json;
using Reply = Result<Json>;

// The desktop's handler for the address's scheme (the browser for http and https).
Result<void> launch_default_handler(const std::string& url) {
  GError* error = nullptr;
  GAppLaunchContext* context = g_app_launch_context_new();
  // The context is passed to the launch, so both adjustments have to be made before it.
  give_user_font_config(context);
  give_user_script_engine(context);
  const bool launched = g_app_info_launch_default_for_uri(url.c_str(), context, &error);
  g_object_unref(context);
  if (launched) return {};
  // The GError owns its message, so the text is copied into the reply before the error is freed.
  std::string message = fmt::format("Failed to open url: {}", error ? error->message : "no handler");
  if (error) g_error_free(error);
  return std::unexpected(std::move(message));
}

// The web engine's version: the part of the platform layer that changes under the program.
std::string platform_version() {
  return fmt::format("{}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version());
}

// Holds references only, valid while one handler runs; a handler must not keep them for later
// work.
struct Ctx {
  NativeApp& app;
  NativeWindow& window;
  const BridgeCall& call;
};

// A call to set_position without x reads: invalid args `x` for command
// `plugin:window|set_position`: missing required key x.
std::unexpected<std::string> invalid(const BridgeCall& call, std::string_view key, std::string_view complaint) {
  return std::unexpected(fmt::format("invalid args `{}` for command `{}`: {}", key, call.command, complaint));
}

Result<double> number_arg(const BridgeCall& call, std::string_view key) {
  // The arguments are const here, and indexing a const JSON object by a missing key is undefined,
  // so presence is settled before the lookup.
  if (!call.args.is_object() || !call.args.contains(key))
    return invalid(call, key, fmt::format("missing required key {}", key));
  const auto& v = call.args[std::string(key)];
  // Integers pass too and are converted to double; a NaN or an infinity is refused, so callers can
  // calculate with the result.
  if (!v.is_number() || !std::isfinite(v.get<double>())) return invalid(call, key, "expected a number");
  return v.get<double>();
}

Result<std::string> text_arg(const BridgeCall& call, std::string_view key) {
  if (!call.args.is_object() || !call.args.contains(key))
    return invalid(call, key, fmt::format("missing required key {}", key));
  const auto& v = call.args[std::string(key)];
  if (!v.is_string()) return invalid(call, key, "expected a string");
  return v.get<std::string>();
}

Result<std::uint64_t> id_arg(const BridgeCall& call) {
  if (!call.args.is_object() || !call.args.contains("id")) return invalid(call, "id", "missing required key id");
  const auto& v = call.args["id"];
  // A parsed 3 counts as unsigned, while -3 and 3.0 do not and are refused.
  if (!v.is_number_unsigned()) return invalid(call, "id", "expected an unsigned integer");
  return v.get<std::uint64_t>();
}

// Stops at the first bad argument, so when both are missing the error names only a.
Result<std::pair<double, double>> number_pair(const BridgeCall& call, std::string_view a, std::string_view b) {
  auto first = number_arg(call, a);
  if (!first) return std::unexpected(first.error());
  auto second = number_arg(call, b);
  if (!second) return std::unexpected(second.error());
  return std::pair{*first, *second};
}

struct Subscription {
  std::string event;
  std::uint64_t id;
};

// Listen and unlisten both read their arguments here, so they accept the same event and id and
// fail with the same texts.
Result<Subscription> subscription_arg(const BridgeCall& call) {
  auto event = text_arg(call, "event");
  if (!event) return std::unexpected(event.error());
  auto id = id_arg(call);
  if (!id) return std::unexpected(id.error());
  return Subscription{std::move(*event), *id};
}

Json point_json(const PhysicalPoint& p) { return Json{{"x", p.x}, {"y", p.y}}; }
Json size_json(const PhysicalSize& s) { return Json{{"width", s.width}, {"height", s.height}}; }

// Having no monitor is a valid answer, given as JSON null; only a failed query becomes an error,
// and from handles that before this is called.
Json monitor_json(const std::optional<Monitor>& m) {
  if (!m) return nullptr;
  return Json{{"name", m->name},
              {"position", {{"x", m->x}, {"y", m->y}}},
              {"size", {{"width", m->width}, {"height", m->height}}},
              {"workArea",
               {{"position", {{"x", m->work_area.x}, {"y", m->work_area.y}}},
                {"size", {{"width", m->work_area.width}, {"height", m->work_area.height}}}}},
              {"scaleFactor", m->scale_factor}};
}

// Passes an error on without calling to_json. Callers have to name T, because it cannot be deduced
// from a lambda or function given for the std::function parameter.
template <class T>
Reply from(Result<T> r, std::function<Json(const T&)> to_json) {
  if (!r) return std::unexpected(std::move(r.error()));
  return to_json(*r);
}

// Success without a value becomes JSON null, so the page's promise still resolves with something.
Reply done(Result<void> r) {
  if (!r) return std::unexpected(std::move(r.error()));
  return Json(nullptr);
}

using Builtin = Reply (*)(Ctx&);

// Built on the first call and then shared. The keys are views of string literals, which live as
// long as the program, and the handlers capture nothing, so they convert to plain function
// pointers.
const std::unordered_map<std::string_view, Builtin>& builtins() {
  static const std::unordered_map<std::string_view, Builtin> table{
      {"plugin:window|show",
       [](Ctx& c) {
         // The page shows its window once it has started.
         c.app.note_page_started();
         // The start has been noted by now, so it counts even when showing the window fails.
         return done(c.window.show());
       }},
      {"plugin:window|close",
       [](Ctx& c) {
         // Gives no result to pass on, so the reply is null whatever the window does with the
         // request.
         c.window.close();
         return Reply(nullptr);
       }},
      {"plugin:window|minimize",
       [](Ctx& c) {
         c.window.minimize();
         return Reply(nullptr);
       }},
      {"plugin:window|start_dragging", [](Ctx& c) { return done(c.window.start_dragging()); }},
      {"plugin:window|is_visible",
       [](Ctx& c) { return from<bool>(c.window.is_visible(), [](const bool& v) { return Json(v); }); }},
      {"plugin:window|set_position",
       [](Ctx& c) -> Reply {
         auto xy = number_pair(c.call, "x", "y");
         if (!xy) return std::unexpected(xy.error());
         return done(c.window.set_position(xy->first, xy->second));
       }},
      {"plugin:window|inner_position",
       [](Ctx& c) { return from<PhysicalPoint>(c.window.inner_position(), point_json); }},
      {"plugin:window|outer_position",
       [](Ctx& c) { return from<PhysicalPoint>(c.window.outer_position(), point_json); }},
      {"plugin:window|inner_size", [](Ctx& c) { return from<PhysicalSize>(c.window.inner_size(), size_json); }},
      {"plugin:window|outer_size", [](Ctx& c) { return from<PhysicalSize>(c.window.outer_size(), size_json); }},
      {"plugin:window|scale_factor", [](Ctx& c) { return Reply(Json(c.window.scale_factor())); }},
      {"plugin:window|current_monitor",
       [](Ctx& c) { return from<std::optional<Monitor>>(c.window.current_monitor(), monitor_json); }},
      {"plugin:window|primary_monitor",
       [](Ctx& c) { return from<std::optional<Monitor>>(c.window.primary_monitor(), monitor_json); }},
      {"plugin:window|title",
       [](Ctx& c) { return from<std::string>(c.window.title(), [](const std::string& t) { return Json(t); }); }},
      {"plugin:window|is_always_on_top",
       [](Ctx& c) { return from<bool>(c.window.is_always_on_top(), [](const bool& v) { return Json(v); }); }},
      {"plugin:window|is_decorated",
       [](Ctx& c) { return from<bool>(c.window.is_decorated(), [](const bool& v) { return Json(v); }); }},
      {"plugin:app|version", [](Ctx& c) { return Reply(Json(c.app.config().version)); }},
      {"plugin:app|name", [](Ctx& c) { return Reply(Json(c.app.config().product_name)); }},
      {"plugin:app|identifier", [](Ctx& c) { return Reply(Json(c.app.config().identifier)); }},
      {"plugin:app|bundle_type", [](Ctx& c) { return Reply(Json(c.app.config().bundle_type)); }},
      {"plugin:app|platform_version", [](Ctx&) { return Reply(Json(platform_version())); }},
      {"plugin:deep-link|get_current",
       [](Ctx& c) -> Reply {
         auto links = c.app.state().get<DeepLinks>();
         // An application without DeepLinks state and one with no current links both answer null,
         // so the page never sees an empty list.
         auto current = links ? links->current() : std::vector<std::string>{};
         if (current.empty()) return Json(nullptr);
         return Json(current);
       }},
      {"plugin:event|listen",
       [](Ctx& c) -> Reply {
         auto sub = subscription_arg(c.call);
         if (!sub) return std::unexpected(sub.error());
         // The window learns of the listener before the application is told, so an event that
         // note_listener sends on can already find it.
         c.window.listen(sub->event, sub->id);
         c.app.note_listener(c.window, sub->event);
         // The page chose this id itself; the shim counts its ids upwards and uses the same one to
         // unlisten.
         return Json(sub->id);
       }},
      {"plugin:event|unlisten",
       [](Ctx& c) -> Reply {
         auto sub = subscription_arg(c.call);
         if (!sub) return std::unexpected(sub.error());
         c.window.unlisten(sub->event, sub->id);
         return Json(nullptr);
       }},
      // Re-broadcasts through the same path the core's events take.
      {"plugin:event|emit",
       [](Ctx& c) -> Reply {
         auto event = text_arg(c.call, "event");
         if (!event) return std::unexpected(event.error());
         // A missing payload is sent as null. The object test is needed because value() throws on
         // any other JSON type.
         nlohmann::json payload = c.call.args.is_object() ? c.call.args.value("payload", nlohmann::json())
                                                          : nlohmann::json();
         return done(c.app.emit(*event, payload));
       }},
      {"plugin:opener|open_url",
       [](Ctx& c) -> Reply {
         auto url = text_arg(c.call, "url");
         if (!url) return std::unexpected(url.error());
         // The scope check has to come before the launch: a refused address returns its error here
         // and never reaches the desktop's handler.
         if (auto allowed = check_url_scope(c.app.config().grant.opener, *url); !allowed) {
           return std::unexpected(allowed.error());
         }
         return done(launch_default_handler(*url));
       }},
  };
  return table;
}

}  // namespace

bool handle_builtin(NativeApp& app, const std::shared_ptr<NativeWindow>& window, const BridgeCall& call,
                    Resolver& resolver) {
  auto it = builtins().find(call.command);
  if (it == builtins().end()) return false;
  Ctx ctx{app, *window, call};
  auto reply = it->second(ctx);
  if (reply) {
    // By default dump throws on invalid UTF-8, which a window title might contain; the replace
    // handler puts U+FFFD in its place. The -1 keeps the text on one line.
    resolver.resolve(reply->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  } else {
    // The error is wrapped as a JSON string first, so quotes and line breaks in it are escaped and
    // the reject carries valid JSON, as the resolve does.
    resolver.reject(script_safe_json(nlohmann::json(reply.error())));
  }
  return true;
}

}  // namespace tindrel::desktop::gtk
