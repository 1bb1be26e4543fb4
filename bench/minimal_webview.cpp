// The floor of the system figures: the least a GTK 3 + WebKitGTK 4.1 program does to show a
// page. It loads an inline page into a hidden window and shows the window once the page has
// loaded, as the overlay does; it prints "shown" on stdout when the window is mapped.
// Usage: minimal_webview [script bytes]. The page carries an inline script of that many bytes
// (0: none), a table of small functions that is parsed and called once, each function once, so
// the floor pays for reading and running code of the overlay's entry script's size. It draws
// as the overlay does: with WebKit's GL compositing only on a composited screen (where the
// overlay's window is transparent), without it otherwise (Xvfb alone, as the figures run).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kHead =
    "<!doctype html><html><head><meta charset=utf-8><style>body{font:14px sans-serif;"
    "background:#0d1117;color:#e6edf3;margin:16px}</style>";
constexpr const char* kBody =
    "</head><body><h1>Two Sum</h1><p>Return the indices of the two numbers that add up to target.</p></body></html>";

// Functions of the kind a minified bundle holds (objects, arrays, a loop, strings), each with its
// own name and constants so none is shared; the script is padded with a comment to `bytes`.
std::string script_of(std::size_t bytes) {
  if (bytes == 0) return {};
  const std::string open = "<script>var T=[];";
  const std::string close =
      "var s=0;for(var i=0;i<T.length;i++)s+=T[i](i)|0;document.title=\"ran \"+T.length+\" \"+s;</script>";
  std::string js;
  for (std::size_t n = 0;; ++n) {
    const std::string k = std::to_string(n);
    const std::string fn = "T.push(function f" + k + "(a){var b={k:a," + "n:\"n" + k + "\",v:[a," + k + ",a*" +
                           std::to_string(n % 7 + 2) + "]};for(var c=0;c<b.v.length;c++)b.v[c]^=c+" +
                           std::to_string(n % 13) + ";return b.n.length+b.v[0]+(b.k>" + k + "?1:0)});\n";
    if (open.size() + js.size() + fn.size() + close.size() + 4 > bytes) break;
    js += fn;
  }
  const std::size_t used = open.size() + js.size() + close.size();
  if (used + 4 <= bytes) js += "/*" + std::string(bytes - used - 4, ' ') + "*/";
  return open + js + close;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer window) {
  if (event == WEBKIT_LOAD_FINISHED) gtk_widget_show_all(GTK_WIDGET(window));
}

// The script's title ("ran <functions> <sum>") on stderr shows that it was run.
void on_title(WebKitWebView* view, GParamSpec*, gpointer) {
  if (const char* title = webkit_web_view_get_title(view); title && *title) std::fprintf(stderr, "%s\n", title);
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer) {
  std::puts("shown");
  std::fflush(stdout);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const std::size_t script_bytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 0;
  const std::string page = kHead + script_of(script_bytes) + kBody;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "minimal webview");
  gtk_window_set_default_size(GTK_WINDOW(window), 500, 700);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
  GtkWidget* view = webkit_web_view_new();
  if (!gdk_screen_is_composited(gtk_widget_get_screen(window))) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), "about:blank");
  gtk_main();
  return 0;
}
