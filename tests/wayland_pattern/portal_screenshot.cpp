// Asks the session's Screenshot portal for a picture of the screen (no dialog) and prints the
// path of the file it wrote; exits 1 with the portal's answer when there is none.
#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

// Pairs one blocking D-Bus call with a signal that arrives later. main subscribes to the Response
// signal before it calls Screenshot, then runs the default main context until on_response has
// filled the shared Answer. The call's own reply only says the request was accepted; the outcome
// and URI come with the signal.
struct Answer {
  bool got = false;
  guint32 response = 2;
  std::string uri;
};

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                 gpointer data) {
  auto* a = static_cast<Answer*>(data);
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &a->response, &results);
  const gchar* uri = nullptr;
  // "&s" borrows the string from results, so it must be copied into a->uri before the unref below.
  if (g_variant_lookup(results, "uri", "&s", &uri)) a->uri = uri;
  g_variant_unref(results);
  a->got = true;
}

}  // namespace

int main() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  // The request path embeds the unique name without its colon and with dots replaced: ":1.42"
  // becomes "1_42".
  std::string sender = g_dbus_connection_get_unique_name(bus) + 1;
  for (char& c : sender) c = c == '.' ? '_' : c;
  const std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/test";
  Answer answer;
  // Subscribing before the call means a quick response cannot be missed. The handler runs only
  // while the loop below iterates the context, so answer needs no lock.
  g_dbus_connection_signal_subscribe(bus, nullptr, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
                                     G_DBUS_SIGNAL_FLAGS_NONE, on_response, &answer, nullptr);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  // Must equal the last element of path, or the subscription matches nothing and the loop never
  // ends.
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string("test"));
  g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Screenshot",
      "Screenshot", g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, G_MAXINT,
      nullptr, &error);
  if (!reply) {
    std::fprintf(stderr, "Screenshot: %s\n", error->message);
    return 1;
  }
  g_variant_unref(reply);
  while (!answer.got) g_main_context_iteration(nullptr, TRUE);
  if (answer.response != 0 || answer.uri.rfind("file://", 0) != 0) {
    std::fprintf(stderr, "the portal answered %u, uri \"%s\"\n", answer.response, answer.uri.c_str());
    return 1;
  }
  std::printf("%s\n", answer.uri.c_str() + 7);
  return 0;
}
