/*
 * Registers global shortcuts through the desktop portal over D-Bus and turns its signals into key
 * presses and releases. PortalShortcuts works in its caller's thread and blocks there; State owns
 * a bus connection and a thread that dispatches its signals. Portal requests go through ask, which
 * waits until on_signal, on the bus thread, files the Response under its request path. A
 * register_set call makes one session, binds its shortcuts there and keeps a Bound for each one
 * accepted; on_signal looks these up until unregister_all drops them.
 */
#include "platform/portal/shortcuts.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/portal/triggers.hpp"

namespace tindrel::platform {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
constexpr const char* kSession = "org.freedesktop.portal.Session";

struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// Takes ownership of the error: the text is copied out before the GError is freed, and a null
// error still yields a message.
std::string take_message(GError* error) {
  std::string text = error ? error->message : "unknown failure";
  if (error) g_error_free(error);
  return text;
}

// A Response signal as filed for ask. The code starts out non-zero because callers take only 0 as
// granted; results may be null and is checked before use.
struct Answer {
  std::uint32_t code = 2;
  Variant results;
};

std::string refusal(const char* what, std::uint32_t code) {
  if (code == 1) return fmt::format("the user declined the {}", what);
  return fmt::format("the desktop portal refused the {} (response {})", what, code);
}

// A shortcut the portal accepted, matched by session and id together. While held is true a press
// was reported without its release, which lets unregister_all send the missing one. The handler is
// shared so that on_signal can copy the pointer under the mutex and call it afterwards, even if
// unregister_all has dropped the entry by then.
struct Bound {
  std::string session;
  std::string id;
  std::shared_ptr<KeyHandler> handler;
  bool held = false;
};

// A missing key and a value of another type both give an empty string, which callers treat as
// absent. Object paths are accepted as well as strings, so a session handle sent as either type is
// read.
std::string string_of(GVariant* dict, const char* key) {
  std::string out;
  if (GVariant* v = g_variant_lookup_value(dict, key, nullptr)) {
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(v, G_VARIANT_TYPE_OBJECT_PATH)) {
      out = g_variant_get_string(v, nullptr);
    }
    g_variant_unref(v);
  }
  return out;
}

}  // namespace

// Where both locks are needed, runs is taken before mutex. The mutex is not held across a bus call
// or a handler, because on_signal needs it to deliver the very answer a caller is waiting for.
struct PortalShortcuts::State {
  std::chrono::milliseconds answer_wait{};
  GMainContext* context = nullptr;
  GDBusConnection* bus = nullptr;
  std::thread thread;
  std::atomic<bool> stopping{false};
  std::string sender;  // the unique name as request and session paths hold it

  std::mutex mutex;  // answers, bound, sessions, next_token
  std::condition_variable answered;
  std::map<std::string, Answer> answers;  // by request path
  std::vector<Bound> bound;
  std::vector<std::string> sessions;
  unsigned next_token = 0;

  std::mutex runs;  // one registration or unregistration at a time

  // The loop must end before its connection and context go away. The flag is set before the
  // wakeup, so an iteration blocked in poll returns and sees it. After a failed start the thread
  // is already joined and bus is null, so only the context is released.
  ~State() {
    if (thread.joinable()) {
      stopping = true;
      g_main_context_wakeup(context);
      thread.join();
    }
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    if (context) g_main_context_unref(context);
  }

  // Runs on the bus thread for signals of both subscribed interfaces, so member names and argument
  // types are sorted out here and the rest is ignored. Handlers run on this thread too: one that
  // called register_set would block the loop its answer has to come through.
  static void on_signal(GDBusConnection*, const gchar*, const gchar* path, const gchar* interface, const gchar* member,
                        GVariant* parameters, gpointer data) {
    auto* self = static_cast<State*>(data);
    std::string_view iface(interface), name(member);
    if (iface == kRequest && name == "Response" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
      Answer answer;
      GVariant* results = nullptr;
      // The @ format hands over a new reference to the dictionary, which the Answer then owns.
      g_variant_get(parameters, "(u@a{sv})", &answer.code, &results);
      answer.results.reset(results);
      std::lock_guard lock(self->mutex);
      self->answers[path] = std::move(answer);
      self->answered.notify_all();
      return;
    }
    if (iface != kInterface || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
    bool pressed = name == "Activated";
    if (!pressed && name != "Deactivated") return;
    const gchar* session = nullptr;
    const gchar* id = nullptr;
    // The & formats borrow from parameters, so both pointers hold only during this callback; the
    // timestamp and options are skipped.
    g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
    std::shared_ptr<KeyHandler> handler;
    {
      std::lock_guard lock(self->mutex);
      for (auto& b : self->bound) {
        if (b.session != session || b.id != id) continue;
        if (b.held == pressed) break;  // a repeated activation, or a release without a press
        // Activated, Activated, Deactivated thus reaches the handler as one Pressed and one
        // Released.
        b.held = pressed;
        handler = b.handler;
        break;
      }
    }
    if (handler) (*handler)(pressed ? KeyState::Pressed : KeyState::Released);
  }

  // Opens the connection on the new thread and waits for its verdict: an empty string means
  // connected and subscribed, other text is the failure. Waiting on the future also makes bus, set
  // by that thread, readable here without a lock.
  std::expected<void, std::string> start(const std::string& address) {
    context = g_main_context_new();
    std::promise<std::string> ready;
    auto started = ready.get_future();
    thread = std::thread([this, address, &ready] {
      g_main_context_push_thread_default(context);
      GError* error = nullptr;
      auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
      // This is a connection of its own, not GDBus's shared one, so the destructor can close it
      // without cutting off other users in the process.
      bus = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, &error);
      if (!bus) {
        g_main_context_pop_thread_default(context);
        ready.set_value(take_message(error));
        return;
      }
      // Subscribed here, so the signals are handled on this thread's context.
      std::vector<guint> subscriptions;
      for (const char* interface : {kRequest, kInterface}) {
        subscriptions.push_back(g_dbus_connection_signal_subscribe(bus, nullptr, interface, nullptr, nullptr, nullptr,
                                                                   G_DBUS_SIGNAL_FLAGS_NONE, &State::on_signal, this,
                                                                   nullptr));
      }
      // Set only after subscribing, so the match rules go out ahead of the first portal call and
      // its Response is not missed.
      ready.set_value({});
      while (!stopping) g_main_context_iteration(context, TRUE);
      for (guint s : subscriptions) g_dbus_connection_signal_unsubscribe(bus, s);
      g_main_context_pop_thread_default(context);
    });
    if (auto failed = started.get(); !failed.empty()) {
      thread.join();
      return std::unexpected(fmt::format("cannot reach the session bus: {}", failed));
    }
    std::string unique = g_dbus_connection_get_unique_name(bus);
    // Request paths hold the unique name without its colon and with underscores for dots: ":1.42"
    // becomes "1_42".
    if (!unique.empty() && unique.front() == ':') unique.erase(0, 1);
    std::replace(unique.begin(), unique.end(), '.', '_');
    sender = unique;
    return {};
  }

  // GDBus takes milliseconds as an int; a wait of 3000000000 is cut to 2147483647 instead of
  // wrapping.
  int call_timeout() const { return static_cast<int>(std::min<std::int64_t>(answer_wait.count(), G_MAXINT)); }

  // The counter moves on with each use: process 4321 gives tindrel4321_0, then tindrel4321_1. A
  // repeated token would let ask mistake another request's answer for its own.
  std::string token() {
    std::lock_guard lock(mutex);
    return fmt::format("tindrel{}_{}", ::getpid(), next_token++);
  }

  // Blocks for the method's direct reply, not for a later Response signal. Floating args are
  // consumed by the call, so callers do not release them. A reply that does not match reply_type
  // comes back as an error, so callers that name a type can unpack it unchecked.
  std::expected<Variant, std::string> call(const char* path, const char* interface, const char* method, GVariant* args,
                                           const GVariantType* reply_type) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, kPortal, path, interface, method, args, reply_type,
                                                  G_DBUS_CALL_FLAGS_NONE, call_timeout(), nullptr, &error);
    if (!reply) return std::unexpected(take_message(error));
    return Variant(reply);
  }

  // A portal method answered by a Response signal on its request object. The request's path
  // is known before the call from its token, so an answer that comes before the reply counts.
  std::expected<Answer, std::string> ask(const char* method, GVariant* args, const std::string& token) {
    // For sender 1_42 and token tindrel4321_0 this ends in /request/1_42/tindrel4321_0.
    std::string expected = fmt::format("{}/request/{}/{}", kPortalPath, sender, token);
    auto reply = call(kPortalPath, kInterface, method, args, G_VARIANT_TYPE("(o)"));
    if (!reply) return std::unexpected(std::move(reply.error()));
    const gchar* handle = nullptr;
    g_variant_get(reply->get(), "(&o)", &handle);
    std::string actual = handle;
    std::unique_lock lock(mutex);
    // The handle in the reply may differ from the predicted path, so an answer under either one
    // ends the wait.
    auto arrived = [&] { return answers.contains(expected) || answers.contains(actual); };
    // This wait begins after the reply has come, so a request can take about twice answer_wait
    // before it is given up.
    if (!answered.wait_for(lock, answer_wait, arrived)) {
      // Close is a blocking call too, and on_signal must be able to take the mutex meanwhile.
      lock.unlock();
      (void)call(actual.c_str(), kRequest, "Close", nullptr, nullptr);
      return std::unexpected(std::string("the desktop portal did not answer"));
    }
    auto found = answers.find(answers.contains(actual) ? actual : expected);
    Answer answer = std::move(found->second);
    // Each request has its own path, so an entry left here would not be looked up again and the
    // map would grow.
    answers.erase(found);
    return answer;
  }

  // Takes two tokens, one naming the request and one the session. A code of 0 without a session
  // handle still counts as failure, since binding and closing both need that path.
  std::expected<std::string, std::string> create_session() {
    std::string request = token(), session = token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(request.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(session.c_str()));
    auto answer = ask("CreateSession", g_variant_new("(@a{sv})", g_variant_builder_end(&options)), request);
    if (!answer) return std::unexpected(std::move(answer.error()));
    if (answer->code != 0) return std::unexpected(refusal("shortcut session", answer->code));
    std::string handle = answer->results ? string_of(answer->results.get(), "session_handle") : std::string();
    if (handle.empty()) return std::unexpected(std::string("the desktop portal named no session"));
    return handle;
  }

  std::expected<void, std::string> close_session(const std::string& session) {
    auto closed = call(session.c_str(), kSession, "Close", nullptr, nullptr);
    if (!closed) return std::unexpected(std::move(closed.error()));
    return {};
  }

  // The bound shortcuts' triggers by id, from an answer's "shortcuts".
  static std::optional<std::map<std::string, std::string>> triggers_of(const Answer& answer) {
    // No list gives nullopt, an empty list an empty map: bind asks again only for the first, while
    // the second makes register_set report every shortcut as not bound.
    if (!answer.results) return std::nullopt;
    Variant list(g_variant_lookup_value(answer.results.get(), "shortcuts", G_VARIANT_TYPE("a(sa{sv})")));
    if (!list) return std::nullopt;
    std::map<std::string, std::string> out;
    GVariantIter iter;
    g_variant_iter_init(&iter, list.get());
    const gchar* id = nullptr;
    GVariant* properties = nullptr;
    // The id is borrowed from the list, but properties is a new reference on each round and has to
    // be released each time.
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
      out[id] = string_of(properties, "trigger_description");
      g_variant_unref(properties);
    }
    return out;
  }

  // Returns the trigger text the desktop reports for each id, empty where it gave none. The
  // combination sent is only a preference, so register_set compares it with what comes back.
  std::expected<std::map<std::string, std::string>, std::string> bind(const std::string& session,
                                                                      const std::vector<ShortcutRequest>& requests) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    for (const auto& r : requests) {
      GVariantBuilder properties;
      g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(r.description.c_str()));
      g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                            g_variant_new_string(portal_trigger(r.combination).c_str()));
      g_variant_builder_add(&list, "(s@a{sv})", r.id.c_str(), g_variant_builder_end(&properties));
    }
    std::string request = token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(request.c_str()));
    auto answer = ask("BindShortcuts",
                      g_variant_new("(o@a(sa{sv})s@a{sv})", session.c_str(), g_variant_builder_end(&list), "",
                                    g_variant_builder_end(&options)),
                      request);
    if (!answer) return std::unexpected(std::move(answer.error()));
    if (answer->code != 0) return std::unexpected(refusal("shortcuts", answer->code));
    if (auto triggers = triggers_of(*answer)) return std::move(*triggers);

    // The answer did not list what was bound: ask for the list.
    std::string listing = token();
    GVariantBuilder list_options;
    g_variant_builder_init(&list_options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&list_options, "{sv}", "handle_token", g_variant_new_string(listing.c_str()));
    auto listed = ask("ListShortcuts",
                      g_variant_new("(o@a{sv})", session.c_str(), g_variant_builder_end(&list_options)), listing);
    if (!listed) return std::unexpected(std::move(listed.error()));
    if (listed->code != 0) return std::unexpected(refusal("list of shortcuts", listed->code));
    if (auto triggers = triggers_of(*listed)) return std::move(*triggers);
    return std::unexpected(std::string("the desktop portal listed no shortcuts"));
  }
};

PortalShortcuts::PortalShortcuts(std::unique_ptr<State> state) : state_(std::move(state)) {}
PortalShortcuts::~PortalShortcuts() = default;

// Succeeds only if the bus is reached, the interface answers and a trial session can be made. On
// an early return after State exists, its destructor stops the thread and closes the connection.
std::expected<std::shared_ptr<PortalShortcuts>, std::string> PortalShortcuts::connect(
    const std::string& bus_address, std::chrono::milliseconds answer_wait) {
  std::string address = bus_address;
  if (address.empty()) {
    GError* error = nullptr;
    gchar* found = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!found) return std::unexpected(fmt::format("cannot reach the session bus: {}", take_message(error)));
    address = found;
    g_free(found);
  }
  auto s = std::make_unique<State>();
  s->answer_wait = answer_wait;
  if (auto started = s->start(address); !started) return std::unexpected(std::move(started.error()));

  // Only whether the property can be read matters here; the version itself is not used.
  auto version = s->call(kPortalPath, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kInterface, "version"), G_VARIANT_TYPE("(v)"));
  if (!version)
    return std::unexpected(fmt::format("the desktop portal offers no global shortcuts: {}", version.error()));
  // The interface may be there with no backend behind it; only a session tells.
  auto probe = s->create_session();
  if (!probe) return std::unexpected(fmt::format("the desktop portal offers no global shortcuts: {}", probe.error()));
  (void)s->close_session(*probe);
  return std::shared_ptr<PortalShortcuts>(new PortalShortcuts(std::move(s)));
}

std::expected<void, std::string> PortalShortcuts::register_combination(const KeyCombination& combination,
                                                                       KeyHandler handler) {
  std::string id;
  {
    std::lock_guard lock(state_->mutex);
    // Ids draw on the same counter as tokens, hence the lock. Right after connect, whose trial
    // session used 0 and 1, the first id is shortcut2 and its session takes tokens 3 and 4.
    id = fmt::format("shortcut{}", state_->next_token++);
  }
  std::vector<ShortcutRequest> one;
  one.push_back({id, portal_trigger(combination), combination, std::move(handler)});
  return register_set(std::move(one)).front();
}

// Gives one result per request, in the order of the requests. A failure of the session or of the
// whole binding is repeated for each of them; after that each shortcut is judged by the trigger
// reported for it.
std::vector<std::expected<void, std::string>> PortalShortcuts::register_set(std::vector<ShortcutRequest> requests) {
  State& s = *state_;
  std::lock_guard run(s.runs);
  if (requests.empty()) return {};
  auto all = [&](const std::string& why) {
    return std::vector<std::expected<void, std::string>>(requests.size(), std::unexpected(why));
  };
  auto session = s.create_session();
  if (!session) return all(session.error());
  {
    std::lock_guard lock(s.mutex);
    // Recorded before binding, so that unregister_all closes the session even when bind fails.
    s.sessions.push_back(*session);
  }
  auto triggers = s.bind(*session, requests);
  if (!triggers) return all(triggers.error());

  std::vector<std::expected<void, std::string>> results;
  std::vector<Bound> bound;
  for (auto& r : requests) {
    auto found = triggers->find(r.id);
    if (found == triggers->end()) {
      results.emplace_back(std::unexpected(std::string("the desktop portal did not bind the shortcut")));
      continue;
    }
    const std::string& trigger = found->second;
    if (trigger.empty()) {
      results.emplace_back(std::unexpected(std::string("the desktop bound no keys to the shortcut")));
      continue;
    }
    // A trigger this reader cannot read (a desktop's own wording) is taken as the one asked for.
    if (auto read = read_trigger(trigger); read && *read != r.combination) {
      // With no Bound kept, on_signal finds no entry for this id and its activations run no
      // handler.
      results.emplace_back(std::unexpected(fmt::format("the desktop bound the shortcut to {} instead", trigger)));
      continue;
    }
    bound.push_back({*session, r.id, std::make_shared<KeyHandler>(std::move(r.handler))});
    results.emplace_back();
  }
  std::lock_guard lock(s.mutex);
  for (auto& b : bound) s.bound.push_back(std::move(b));
  return results;
}

// Closes every recorded session and forgets all shortcuts, even when a close fails; a second call
// then finds nothing to do and succeeds.
std::expected<void, std::string> PortalShortcuts::unregister_all() {
  State& s = *state_;
  std::lock_guard run(s.runs);
  std::vector<std::string> sessions;
  std::vector<Bound> dropped;
  {
    std::lock_guard lock(s.mutex);
    // Swapping both lists out under the lock stops on_signal from matching these shortcuts before
    // the first session is closed, and leaves the mutex free during the bus calls.
    sessions.swap(s.sessions);
    dropped.swap(s.bound);
  }
  std::expected<void, std::string> result;
  for (const auto& session : sessions) {
    if (auto closed = s.close_session(session); !closed && result) {
      // Only the first failure is kept, but the loop goes on: if the second and third of three
      // sessions fail, the second's error is returned.
      result = std::unexpected(fmt::format("the desktop portal did not close a shortcut session: {}", closed.error()));
    }
  }
  // A closed session reports no release; a key held now is let go for its handler.
  for (auto& b : dropped) {
    // This runs on the caller's thread with runs still locked, so a handler must not register or
    // unregister shortcuts from here.
    if (b.held) (*b.handler)(KeyState::Released);
  }
  return result;
}

}  // namespace tindrel::platform
