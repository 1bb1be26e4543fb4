/*
 * Runs a D-Bus service on its own thread and main context, where method calls arrive and are
 * answered from the script. start() blocks until that thread has connected, exported its object
 * and requested the portal name. Portal methods are answered in two steps, a reply naming a
 * request path and then a Response signal on it. The test's thread reads the recorded calls
 * through getters that lock mutex_, and emits key signals itself over the same connection.
 */
#pragma once
// A desktop portal that offers GlobalShortcuts and nothing else, on a bus the test names: it
// creates and closes sessions, binds or refuses shortcuts as scripted, and sends Activated and
// Deactivated when the test says. Its interfaces are the portal's own public descriptions.
#include <gio/gio.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tindrel::testing {

class FakeShortcutsPortal {
 public:
  static constexpr const char* kInterfaces = "/usr/share/dbus-1/interfaces/";

  struct Shortcut {
    std::string id;
    std::string description;
    std::string preferred_trigger;
  };

  struct Script {
    bool offer_interface = true;                    // false: the portal exports no GlobalShortcuts
    std::uint32_t session_response = 0;             // CreateSession's answer (2: no backend behind it)
    std::uint32_t bind_response = 0;                // BindShortcuts' answer (1: the user declined)
    bool list_in_bind = true;                       // false: Bind answers without the list; ListShortcuts has it
    std::set<std::string> refused{};                // ids left out of the bound list
    std::set<std::string> unassigned{};             // ids listed with no trigger
    std::map<std::string, std::string> triggers{};  // ids answered with this trigger instead of the preferred one
  };

  // nullptr when the bus cannot be reached or the interface descriptions are missing.
  static std::unique_ptr<FakeShortcutsPortal> start(const std::string& bus_address, Script script) {
    // The constructor is private, so std::make_unique could not call it.
    auto p = std::unique_ptr<FakeShortcutsPortal>(new FakeShortcutsPortal);
    // Set before the thread starts and not changed afterwards, which is why the portal's thread
    // reads script_ without a lock.
    p->script_ = std::move(script);
    p->shortcuts_info_ = node_info("org.freedesktop.portal.GlobalShortcuts.xml");
    p->session_info_ = node_info("org.freedesktop.portal.Session.xml");
    if (!p->shortcuts_info_ || !p->session_info_) return nullptr;
    std::promise<bool> ready;
    auto started = ready.get_future();
    p->context_ = g_main_context_new();
    p->thread_ = std::thread([raw = p.get(), bus_address, &ready] { raw->run(bus_address, ready); });
    // On failure run() leaves its loop without being told to, so the destructor that runs here can
    // join the thread.
    if (!started.get()) return nullptr;
    return p;
  }

  ~FakeShortcutsPortal() {
    // The flag has to be set before the wakeup: the loop sleeps inside g_main_context_iteration
    // and tests the flag only once that returns. The connection is closed after the join because
    // the thread uses it until then.
    stopping_ = true;
    g_main_context_wakeup(context_);
    if (thread_.joinable()) thread_.join();
    if (bus_) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    g_main_context_unref(context_);
    if (shortcuts_info_) g_dbus_node_info_unref(shortcuts_info_);
    if (session_info_) g_dbus_node_info_unref(session_info_);
  }

  // Each BindShortcuts call's shortcuts, in the order of the calls.
  std::vector<std::vector<Shortcut>> binds() {
    std::lock_guard lock(mutex_);
    return binds_;
  }
  std::size_t list_calls() {
    std::lock_guard lock(mutex_);
    return list_calls_;
  }
  std::vector<std::string> open_sessions() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    // The map is sorted by path, so this order need not be the order in which the sessions were
    // created.
    for (auto& [path, id] : sessions_) out.push_back(path);
    return out;
  }
  std::size_t closed_sessions() {
    std::lock_guard lock(mutex_);
    return closed_;
  }
  // The session of the last bind, or "" before any.
  std::string last_bound_session() {
    std::lock_guard lock(mutex_);
    return last_bound_;
  }

  // The key of shortcut `id` went down or up, in `session` ("" for the last bound one).
  void activate(const std::string& id, const std::string& session = {}) { send("Activated", id, session); }
  void deactivate(const std::string& id, const std::string& session = {}) { send("Deactivated", id, session); }

 private:
  FakeShortcutsPortal() = default;

  // Also nullptr when the XML does not parse. The caller owns the result and must unref it.
  static GDBusNodeInfo* node_info(const char* file) {
    std::ifstream in(std::string(kInterfaces) + file);
    if (!in) return nullptr;
    std::stringstream text;
    text << in.rdbuf();
    return g_dbus_node_info_new_for_xml(text.str().c_str(), nullptr);
  }

  // The result is borrowed from `node`: it is not unreffed on its own, and the node has to outlive
  // its use.
  static GDBusInterfaceInfo* interface(GDBusNodeInfo* node, const char* name) {
    return g_dbus_node_info_lookup_interface(node, name);
  }

  void run(const std::string& address, std::promise<bool>& ready) {
    // GDBus delivers an object's calls to the context that is the thread's default when the object
    // is registered. Without this push they would go to the global context, which this class does
    // not run.
    g_main_context_push_thread_default(context_);
    // The second flag makes GDBus send the Hello call a message bus expects first, which gives the
    // connection its unique name.
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    bus_ = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
    bool ok = bus_ != nullptr;
    // Without the interface the name is still requested, so a client meets a portal that lacks
    // GlobalShortcuts, not a missing portal.
    if (ok && script_.offer_interface) {
      static const GDBusInterfaceVTable vtable{
          &FakeShortcutsPortal::on_portal_call, &FakeShortcutsPortal::on_get, nullptr, {}};
      ok = g_dbus_connection_register_object(bus_, kPath,
                                             interface(shortcuts_info_, "org.freedesktop.portal.GlobalShortcuts"),
                                             &vtable, this, nullptr, nullptr) != 0;
    }
    if (ok) {
      // Requested after the object is exported, so a client that sees the name appear can call the
      // interface straight away.
      GVariant* owned = g_dbus_connection_call_sync(
          bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
          -1, nullptr, nullptr);
      ok = owned != nullptr;
      if (owned) g_variant_unref(owned);
    }
    // Must come before the loop, since start() waits for it. It also makes bus_, written by this
    // thread, visible to the test's thread that later sends signals.
    ready.set_value(ok);
    while (ok && !stopping_) g_main_context_iteration(context_, TRUE);
    g_main_context_pop_thread_default(context_);
  }

  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
                          gpointer) {
    return std::string_view(property) == "version" ? g_variant_new_uint32(1) : nullptr;
  }

  static std::string path_part(const gchar* sender) {
    // Object path elements allow only letters, digits and underscores, so the unique name ":1.42"
    // becomes "1_42".
    std::string s = sender + 1;  // without the ':'
    for (auto& c : s)
      if (c == '.') c = '_';
    return s;
  }

  static std::string option(GVariant* options, const char* key, const std::string& otherwise) {
    const gchar* value = nullptr;
    // "&s" borrows the text from `options`, and the returned std::string copies it, so it stays
    // valid after the variant is freed. A missing key or one of another type gives `otherwise`.
    if (g_variant_lookup(options, key, "&s", &value)) return value;
    return otherwise;
  }

  // A token for a caller that named none. (Built by appending: GCC 12 misreads "t" + text.)
  std::string fallback_token() {
    std::string token = "t";
    // Arguments are evaluated even when the caller named a token, so numbers get skipped: a
    // CreateSession that names only its session uses up t1, and its request becomes t2.
    token += std::to_string(++tokens_);
    return token;
  }

  // Replies with the request's path, then answers on it.
  void answer(GDBusMethodInvocation* call, const gchar* sender, GVariant* options, std::uint32_t code,
              GVariant* results) {
    std::string request = std::string(kPath) + "/request/" + path_part(sender) + "/" +
                          option(options, "handle_token", fallback_token());
    // The reply goes out before the signal, which follows at once. A client that subscribes only
    // after reading the path can miss the Response, so it has to work out the path from its token
    // beforehand. Both calls take over what they are given: `call` is finished here, and the
    // floating `results` is consumed by the signal.
    g_dbus_method_invocation_return_value(call, g_variant_new("(o)", request.c_str()));
    g_dbus_connection_emit_signal(bus_, sender, request.c_str(), "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(u@a{sv})", code, results), nullptr);
  }

  GVariant* listed(const std::vector<Shortcut>& shortcuts) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    for (const auto& s : shortcuts) {
      // The script's sets apply in this order: refused drops the shortcut altogether, triggers
      // replaces the preferred text, and unassigned clears whatever came out. An id in both
      // triggers and unassigned is therefore listed with an empty trigger.
      if (script_.refused.contains(s.id)) continue;
      std::string trigger = s.preferred_trigger;
      if (auto t = script_.triggers.find(s.id); t != script_.triggers.end()) trigger = t->second;
      if (script_.unassigned.contains(s.id)) trigger.clear();
      GVariantBuilder props;
      g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&props, "{sv}", "description", g_variant_new_string(s.description.c_str()));
      g_variant_builder_add(&props, "{sv}", "trigger_description", g_variant_new_string(trigger.c_str()));
      g_variant_builder_add(&list, "(s@a{sv})", s.id.c_str(), g_variant_builder_end(&props));
    }
    return g_variant_builder_end(&list);
  }

  static GVariant* results(std::initializer_list<std::pair<const char*, GVariant*>> entries) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
    // Adding a value consumes its floating reference, so callers pass freshly made variants and do
    // not unref them.
    for (auto& [k, v] : entries) g_variant_builder_add(&b, "{sv}", k, v);
    return g_variant_builder_end(&b);
  }

  static void on_portal_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                             GVariant* args, GDBusMethodInvocation* call, gpointer data) {
    // `data` is the `this` pointer given at registration.
    static_cast<FakeShortcutsPortal*>(data)->handle(sender, method, args, call);
  }

  void handle(const gchar* sender, std::string_view method, GVariant* args, GDBusMethodInvocation* call) {
    if (method == "CreateSession") {
      // This returns a new reference, released once answer() has read the handle token from it.
      GVariant* options = g_variant_get_child_value(args, 0);
      std::string session = std::string(kPath) + "/session/" + path_part(sender) + "/" +
                            option(options, "session_handle_token", fallback_token());
      // A refused session still gets a session_handle in its answer, but no object is exported at
      // that path and open_sessions() does not show it.
      if (script_.session_response == 0) {
        static const GDBusInterfaceVTable vtable{&FakeShortcutsPortal::on_session_call, nullptr, nullptr, {}};
        // Exported before the answer goes out, so the client can call Close as soon as it learns
        // the path.
        guint id = g_dbus_connection_register_object(bus_, session.c_str(),
                                                     interface(session_info_, "org.freedesktop.portal.Session"),
                                                     &vtable, this, nullptr, nullptr);
        std::lock_guard lock(mutex_);
        sessions_[session] = id;
      }
      answer(call, sender, options, script_.session_response,
             results({{"session_handle", g_variant_new_string(session.c_str())}}));
      g_variant_unref(options);
      return;
    }
    if (method == "BindShortcuts") {
      const gchar* session = nullptr;
      GVariant* list = nullptr;
      GVariant* options = nullptr;
      // The "&" values are borrowed from `args`, the "@" values are new references that need an
      // unref below, and the nullptr skips the string in third place.
      g_variant_get(args, "(&o@a(sa{sv})&s@a{sv})", &session, &list, nullptr, &options);
      std::vector<Shortcut> asked;
      GVariantIter iter;
      g_variant_iter_init(&iter, list);
      const gchar* id = nullptr;
      GVariant* props = nullptr;
      while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &props)) {
        asked.push_back({id, option(props, "description", ""), option(props, "preferred_trigger", "")});
        // Each step hands out a new reference to the properties, so it is released inside the
        // loop. `id` belongs to `list` and was copied into `asked` just before.
        g_variant_unref(props);
      }
      {
        std::lock_guard lock(mutex_);
        // Recorded before the answer, and for declined binds too, so a test whose client has seen
        // the Response finds the call in binds(). A later bind replaces the session's list in
        // bound_ but adds another entry to binds_.
        binds_.push_back(asked);
        bound_[session] = asked;
        last_bound_ = session;
      }
      // With bind_response 1, or with list_in_bind false, the dictionary is empty. Otherwise its
      // "shortcuts" entry holds what listed() leaves of the request.
      GVariant* out = script_.bind_response != 0 || !script_.list_in_bind ? results({})
                                                                          : results({{"shortcuts", listed(asked)}});
      answer(call, sender, options, script_.bind_response, out);
      g_variant_unref(list);
      g_variant_unref(options);
      return;
    }
    if (method == "ListShortcuts") {
      const gchar* session = nullptr;
      GVariant* options = nullptr;
      g_variant_get(args, "(&o@a{sv})", &session, &options);
      std::vector<Shortcut> shortcuts;
      {
        std::lock_guard lock(mutex_);
        ++list_calls_;
        // A session that never bound anything yields an empty list. The copy lets the lock go
        // before the answer is built and sent.
        shortcuts = bound_[session];
      }
      answer(call, sender, options, 0, results({{"shortcuts", listed(shortcuts)}}));
      g_variant_unref(options);
      return;
    }
    // An invocation has to be finished in some way, or its caller waits until its timeout.
    g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.UnknownMethod", "no such method");
  }

  static void on_session_call(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* method,
                              GVariant*, GDBusMethodInvocation* call, gpointer data) {
    auto* self = static_cast<FakeShortcutsPortal*>(data);
    if (std::string_view(method) != "Close") {
      g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.UnknownMethod", "no such method");
      return;
    }
    guint id = 0;
    {
      std::lock_guard lock(self->mutex_);
      // The registration id is taken out along with the entry, so open_sessions() no longer shows
      // the session by the time the client has its reply. The lock ends before the D-Bus calls.
      id = self->sessions_[path];
      self->sessions_.erase(path);
      ++self->closed_;
    }
    g_dbus_method_invocation_return_value(call, nullptr);
    g_dbus_connection_unregister_object(self->bus_, id);
  }

  void send(const char* signal, const std::string& id, const std::string& session) {
    // last_bound_session() locks mutex_, which is not recursive, so send() must be called without
    // holding it. The path may not end up empty, as "" is no valid object path: bind first or name
    // a session.
    std::string path = session.empty() ? last_bound_session() : session;
    // The null destination broadcasts the signal, so clients tell their own by the session path in
    // its first argument.
    g_dbus_connection_emit_signal(bus_, nullptr, kPath, "org.freedesktop.portal.GlobalShortcuts", signal,
                                  g_variant_new("(ost@a{sv})", path.c_str(), id.c_str(), std::uint64_t{0}, results({})),
                                  nullptr);
    // Waits until the signal has been written to the bus, not until a client has handled it. Tests
    // still have to wait for the effect.
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }

  // Request and session paths are built by appending to this one.
  static constexpr const char* kPath = "/org/freedesktop/portal/desktop";

  Script script_;
  GDBusNodeInfo* shortcuts_info_ = nullptr;
  GDBusNodeInfo* session_info_ = nullptr;
  GMainContext* context_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  unsigned tokens_ = 0;  // the portal's thread only

  // Guards the fields below it, which the portal's thread writes and the test's thread reads.
  std::mutex mutex_;
  std::vector<std::vector<Shortcut>> binds_;
  std::map<std::string, std::vector<Shortcut>> bound_;
  // Maps a session's path to its registration id, which Close needs to withdraw the object.
  std::map<std::string, guint> sessions_;
  std::string last_bound_;
  std::size_t list_calls_ = 0;
  std::size_t closed_ = 0;
};

}  // namespace tindrel::testing
