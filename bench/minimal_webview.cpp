// The floor of the system figures: the least a GTK 3 + WebKitGTK 4.1 program does to show a
// page. It loads an inline page into a hidden window and shows the window once the page has
// loaded, as the overlay does; it prints "shown" on stdout when the window is mapped.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {

constexpr const char* kPage =
    "<!doctype html><html><head><meta charset=utf-8><style>body{font:14px sans-serif;"
    "background:#0d1117;color:#e6edf3;margin:16px}</style></head>"
    "<body><h1>Two Sum</h1><p>Return the indices of the two numbers that add up to target.</p></body></html>";

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer window) {
  if (event == WEBKIT_LOAD_FINISHED) gtk_widget_show_all(GTK_WIDGET(window));
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer) {
  std::puts("shown");
  std::fflush(stdout);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "minimal webview");
  gtk_window_set_default_size(GTK_WINDOW(window), 500, 700);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_main();
  return 0;
}
