// Building and running the application over GTK: plugins, managed state, the windows hidden
// as defined, the setup step once, then the main loop until exit, window close or a signal.
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <csignal>
#include <memory>
#include <vector>

#include "core/log.hpp"
#include "desktop/builder.hpp"
#include "desktop/gtk/clipboard.hpp"
#include "desktop/gtk/main_thread.hpp"
#include "desktop/gtk/native_app.hpp"
#include "desktop/gtk/page_fonts_file.hpp"
#include "desktop/gtk/page_script_engine.hpp"
#include "desktop/gtk/screenshot_portal.hpp"
#include "desktop/gtk/web_view.hpp"
#include "platform/session.hpp"

namespace tindrel::desktop {
namespace {

spdlog::logger& log() { return core::log::target("tindrel_app_lib::desktop"); }

gboolean on_stop_signal(gpointer data) {
  static_cast<gtk::NativeApp*>(data)->request_exit();
  return G_SOURCE_CONTINUE;
}

std::shared_ptr<gtk::NativeWindow> open_window(gtk::NativeApp& app, WebKitWebContext* context,
                                               const WindowDefinition& def, bool automation) {
  auto window = std::make_shared<gtk::NativeWindow>(app.main_thread(), def);
  app.add_window(window);
  using Owner = std::pair<gtk::NativeApp*, gtk::NativeWindow*>;
  g_signal_connect_data(
      window->gtk_window(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        auto* owner = static_cast<Owner*>(data);
        owner->second->forget_widgets();
        owner->first->window_destroyed();
      }),
      new Owner(&app, window.get()), +[](gpointer data, GClosure*) { delete static_cast<Owner*>(data); },
      GConnectFlags(0));
  // Closing the last window asks the program to end; the window stays until it does.
  g_signal_connect(window->gtk_window(), "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* native = static_cast<gtk::NativeApp*>(data);
                     native->request_exit();
                     return TRUE;
                   }),
                   &app);
  // The page's process reads the font configuration as it starts.
  gtk::await_page_font_config();
  window->set_view(gtk::create_web_view(context, app, window, false));
  // Under automation the session's own view loads the page: the page then starts once, and
  // the events sent while it starts reach that page.
  if (!automation) {
    std::string url = std::string(gtk::kAppOrigin) + (def.url.starts_with('/') ? def.url.substr(1) : def.url);
    webkit_web_view_load_uri(window->view(), url.c_str());
  }
  if (def.visible) window->show();
  return window;
}

void note_opened_backend() {
  GdkDisplay* display = gdk_display_get_default();
  auto backend = platform::WindowBackend::Unknown;
  if (GDK_IS_X11_DISPLAY(display)) backend = platform::WindowBackend::X11;
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display)) backend = platform::WindowBackend::Wayland;
#endif
  platform::note_window_backend(backend);
  log().info("Window backend: {}", platform::backend_name(platform::session_facts_from_environment(), backend));
}

}  // namespace

Result<int> run(AppBuilder builder, AppContext context, RunOptions options) {
  auto main = std::make_shared<gtk::MainThread>();
  auto app = std::make_shared<gtk::NativeApp>(main, context.config, std::move(builder.handler));
  // Plugins need GLib, not the display: a later launch hands over without opening one.
  for (auto& plugin : builder.plugins) plugin->init(*app);
  // A plugin ended the launch (a second copy handed over to the first): no window, no setup.
  if (auto code = app->requested_exit()) {
    main->stop();
    return *code;
  }
  // Before GTK and the web processes read fonts, and before the page's process starts.
  gtk::pace_page_collections();
  gtk::use_page_font_config(context.config.identifier.empty() ? "tindrel-app" : context.config.identifier);
  if (options.allowed_backends) gdk_set_allowed_backends(options.allowed_backends->c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    main->stop();
    return std::unexpected(std::string("cannot open the display (is DISPLAY set?)"));
  }
  note_opened_backend();
  for (auto& plugin : builder.plugins) plugin->start(*app);
  for (auto& manage : builder.managed) manage(app->state());
  auto clipboard = std::make_shared<gtk::GtkClipboardAccess>();
  app->state().manage<Clipboard>(clipboard);
  app->state().manage<platform::ScreenshotPortal>(gtk::helper_screenshot_portal());

  auto table = embedded::EmbeddedFileTable::open(context.web_table);
  if (!table) return std::unexpected(table.error());
  gtk::WebSetup web{*table, context.config.content_security_policy, options.automation};
  WebKitWebContext* web_context = gtk::create_web_context(web, *app);
  std::vector<std::shared_ptr<gtk::NativeWindow>> hidden;
  for (const auto& def : context.config.windows) {
    auto window = open_window(*app, web_context, def, options.automation);
    if (!def.visible) hidden.push_back(std::move(window));
  }

  app->set_exit_request(builder.exit_event, builder.exit_grace);
  guint term = g_unix_signal_add(SIGTERM, on_stop_signal, app.get());
  guint intr = g_unix_signal_add(SIGINT, on_stop_signal, app.get());
  // The terminal or the session that started the program ends.
  guint hangup = g_unix_signal_add(SIGHUP, on_stop_signal, app.get());

  Result<int> outcome = 0;
  if (builder.setup_step) {
    if (auto set_up = builder.setup_step(app); !set_up) outcome = std::unexpected(std::move(set_up.error()));
  }
  if (outcome) {
    // After the setup step, which may still change the visual and places the windows.
    for (const auto& window : hidden) window->map_veiled();
    outcome = app->run_loop();
  }

  clipboard->hand_over_to_manager();
  main->stop();
  g_source_remove(term);
  g_source_remove(intr);
  g_source_remove(hangup);
  app->destroy_windows();
  // Let WebKit see the views go before the context does.
  for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
  g_object_unref(web_context);
  log().info("Event loop ended");
  return outcome;
}

}  // namespace tindrel::desktop
