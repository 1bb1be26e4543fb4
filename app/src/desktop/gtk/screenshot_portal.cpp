/*
 * Gets a screenshot from the desktop portal over D-Bus, either in this process or through a second
 * run of the same executable. The session portal subscribes to the Response signal, makes the
 * call, then iterates a private main context until the answer or a timer comes, and turns the
 * returned URI into a local path. The helper portal starts /proc/self/exe with the helper argument
 * and waits for it to end. The two runs share a small protocol: exit status 0 with the path on
 * stdout, or 1 with the reason on stderr, so both ends must change together.
 */
#include "desktop/gtk/screenshot_portal.hpp"

#include <gio/gio.h>

#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <fmt/format.h>

namespace tindrel::desktop::gtk {

using platform::DesktopResult;
using platform::kNoScreenshotPortal;
using platform::kPortalHelperArgument;
using platform::kScreenshotAwaitsConsent;
using platform::kScreenshotPortalFailed;
using platform::kScreenshotRefused;
using platform::ScreenshotPortal;
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenshotInterface = "org.freedesktop.portal.Screenshot";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
// Starting the portal by activation on a loaded machine: long, but not for ever.
constexpr int kCallTimeoutMs = 120'000;

template <class T, void (*Free)(T*)>
struct GFree {
  void operator()(T* p) const { Free(p); }
};
using ErrorPtr = std::unique_ptr<GError, GFree<GError, g_error_free>>;

// The member initialiser runs before the constructor body, so the context exists when it is
// pushed. Push and pop must happen on the same thread in nested order, which a local variable of
// this type ensures.
struct ContextGuard {
  GMainContext* context = g_main_context_new();
  ContextGuard() { g_main_context_push_thread_default(context); }
  ~ContextGuard() {
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }
};

// `response` stays empty until the signal arrives. It is optional because 0 is itself an answer
// (success), and the wait loop must tell that from no answer yet.
struct Answer {
  std::optional<std::uint32_t> response;
  std::string uri;
};

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                 gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  guint32 response = 2;
  GVariant* results = nullptr;
  // "@a{sv}" hands over a new reference to the dictionary, released below.
  g_variant_get(parameters, "(u@a{sv})", &response, &results);
  const gchar* uri = nullptr;
  // "&s" borrows the text from `results`, so it is copied into the answer before that reference is
  // dropped.
  if (results && g_variant_lookup(results, "uri", "&s", &uri) && uri) answer->uri = uri;
  if (results) g_variant_unref(results);
  answer->response = response;
}

// The request object the portal creates for a token: derived from the bus name, so the
// answer can be listened for before the call (it may come before the call returns).
std::string request_path(GDBusConnection* bus, const std::string& token) {
  // For example, the bus name ":1.42" with the token "tindrel1" gives
  // "/org/freedesktop/portal/desktop/request/1_42/tindrel1".
  std::string sender = g_dbus_connection_get_unique_name(bus);
  if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return fmt::format("/org/freedesktop/portal/desktop/request/{}/{}", sender, token);
}

// Covers a missing portal service as well as a running one that lacks the Screenshot interface. A
// null error matches nothing and so counts as an ordinary failure.
bool portal_absent(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT);
}

class SessionScreenshotPortal final : public ScreenshotPortal {
 public:
  explicit SessionScreenshotPortal(std::chrono::milliseconds answer_wait) : answer_wait_(answer_wait) {}

  DesktopResult<std::filesystem::path> take_screenshot() override {
    // Signals reach the context that was the thread's default when they were subscribed to.
    ContextGuard guard;
    GError* raw = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
    ErrorPtr error(raw);
    if (!bus) return std::unexpected(fmt::format("{} (no session bus: {})", kNoScreenshotPortal, error->message));
    // Shared by all instances and threads, so requests that overlap in this process get different
    // tokens, and with them different request paths. The first is "tindrel1".
    static std::atomic<unsigned> serial{0};
    const std::string token = fmt::format("tindrel{}", serial.fetch_add(1) + 1);
    const std::string path = request_path(bus, token);

    Answer answer;
    // Subscribed before the call: the bus takes the match rule before it passes the call on,
    // and the answer may come before the call returns.
    const guint subscription = g_dbus_connection_signal_subscribe(bus, nullptr, kRequestInterface, "Response",
                                                                  path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                                  on_response, &answer, nullptr);

    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
    raw = nullptr;
    // The tuple consumes the builder and the call consumes the floating tuple, so neither is freed
    // here. A reply that is not a single object path comes back as an error. A signal that arrives
    // while this call blocks waits in the guarded context until the loop below iterates it.
    GVariant* reply = g_dbus_connection_call_sync(bus, kPortalName, kPortalPath, kScreenshotInterface, "Screenshot",
                                                  g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw);
    error.reset(raw);
    // Stands if the timer fires before an answer; the other outcomes overwrite it.
    DesktopResult<std::filesystem::path> out = std::unexpected(std::string(kScreenshotAwaitsConsent));
    if (!reply) {
      out = std::unexpected(portal_absent(error.get())
                                ? std::string(kNoScreenshotPortal)
                                : fmt::format("{} ({})", kScreenshotPortalFailed, error ? error->message : "no reply"));
    } else {
      g_variant_unref(reply);
      bool waited_out = false;
      // The wait starts only once the call has returned. With the default of 20 s and a call that
      // takes nearly its full 120 s, the method can block for about 140 s.
      GSource* timer = g_timeout_source_new(static_cast<guint>(answer_wait_.count()));
      g_source_set_callback(
          timer,
          +[](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
          },
          &waited_out, nullptr);
      // The loop iterates only this context, and each iteration blocks until something is ready.
      // Attached elsewhere, the timer could not end the wait.
      g_source_attach(timer, guard.context);
      while (!answer.response && !waited_out) g_main_context_iteration(guard.context, TRUE);
      g_source_destroy(timer);
      g_source_unref(timer);
      if (answer.response) out = picture_of(answer);
    }
    // The subscription points at the local `answer`, so it has to end before this function
    // returns.
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    g_object_unref(bus);
    return out;
  }

 private:
  static DesktopResult<std::filesystem::path> picture_of(const Answer& answer) {
    // The portal answers 0 for success, 1 when the user cancelled, and other values when the
    // request ended in some other way.
    if (*answer.response == 1) return std::unexpected(std::string(kScreenshotRefused));
    if (*answer.response != 0) return std::unexpected(std::string(kScreenshotPortalFailed));
    GFile* file = g_file_new_for_uri(answer.uri.c_str());
    char* local = g_file_get_path(file);
    g_object_unref(file);
    if (!local) return std::unexpected(fmt::format("{} (it answered \"{}\")", kScreenshotPortalFailed, answer.uri));
    std::filesystem::path p(local);
    g_free(local);
    return p;
  }

  std::chrono::milliseconds answer_wait_;
};

}  // namespace

std::unique_ptr<ScreenshotPortal> session_screenshot_portal(std::chrono::milliseconds answer_wait) {
  return std::make_unique<SessionScreenshotPortal>(answer_wait);
}

int run_screenshot_portal_helper() {
  auto file = session_screenshot_portal()->take_screenshot();
  if (!file) {
    std::fprintf(stderr, "%s", file.error().c_str());
    return 1;
  }
  // No newline is added, because the parent takes the whole of stdout as the path.
  std::printf("%s", file->c_str());
  return 0;
}

namespace {

class HelperScreenshotPortal final : public ScreenshotPortal {
 public:
  DesktopResult<std::filesystem::path> take_screenshot() override {
    std::error_code failed;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed)
      return std::unexpected(
          fmt::format("{} (the program cannot find itself: {})", kScreenshotPortalFailed, failed.message()));
    std::string program = self.string();
    std::string argument = kPortalHelperArgument;
    // g_spawn_sync wants writable strings, so both are held in locals that outlive the call.
    char* argv[] = {program.data(), argument.data(), nullptr};
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* raw = nullptr;
    // Blocks until the helper exits. The null directory and environment let the helper inherit
    // this process's own, including what it needs to find the session bus.
    const bool ran = g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status, &raw);
    ErrorPtr error(raw);
    std::string printed = out ? out : "", reason = err ? err : "";
    g_free(out);
    g_free(err);
    if (!ran)
      return std::unexpected(fmt::format("{} (cannot start its helper: {})", kScreenshotPortalFailed, error->message));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !printed.empty()) return std::filesystem::path(printed);
    // The helper's reason is already a complete message, so it is passed on unchanged.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 1 && !reason.empty()) return std::unexpected(reason);
    // Also reached when a run that exited with 0 or 1 printed nothing. The number is the raw wait
    // status, not the exit code: an exit with 3 shows as 768, and an end by signal 9 as 9 (or 137
    // with a core dump).
    return std::unexpected(fmt::format("{} (its helper ended with status {})", kScreenshotPortalFailed, status));
  }
};

}  // namespace

std::unique_ptr<ScreenshotPortal> helper_screenshot_portal() { return std::make_unique<HelperScreenshotPortal>(); }

}  // namespace tindrel::desktop::gtk
