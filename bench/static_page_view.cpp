// A floor of bench/system_figures.sh: a bare WebKitGTK window showing one HTML file, no script,
// at a given size. The memory of the app after an answer is set beside this window showing a copy
// of the app's final page (its DOM and style sheets, scripts left out).
// Usage: static_page_view file:///path/page.html [width height]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

namespace {

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer window) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  gtk_widget_show_all(GTK_WIDGET(window));
  std::puts("loaded");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) {
    std::fputs("usage: static_page_view URI [width height]\n", stderr);
    return 2;
  }
  const int width = argc > 3 ? std::atoi(argv[2]) : 500;
  const int height = argc > 3 ? std::atoi(argv[3]) : 700;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "static page");
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = webkit_web_view_new();
  // As the app does: without a compositing manager the window is opaque and the page is drawn
  // without GL compositing, which changes the memory by a lot under software GL.
  if (!gdk_screen_is_composited(gtk_widget_get_screen(window)))
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_main();
  return 0;
}
