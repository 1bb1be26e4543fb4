// Shows one undecorated window of WIDTH x HEIGHT through GTK's Wayland backend, painted with
// a picture known from its own coordinates: red = x mod 256, green = y mod 256, blue = TAG.
// Prints "shown" once its first frame is drawn; runs until stdin closes.
//   tindrel_wayland_pattern WIDTH HEIGHT TAG TITLE
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct Pattern {
  int tag = 0;
  bool told = false;
};

gboolean draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* p = static_cast<Pattern*>(data);
  const int w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_surface_flush(s);
  unsigned char* bytes = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(bytes + y * stride);
    for (int x = 0; x < w; ++x) {
      row[x] = (static_cast<std::uint32_t>(x & 0xff) << 16) | (static_cast<std::uint32_t>(y & 0xff) << 8) |
               static_cast<std::uint32_t>(p->tag & 0xff);
    }
  }
  cairo_surface_mark_dirty(s);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_paint(cr);
  cairo_surface_destroy(s);
  if (!p->told) {
    p->told = true;
    std::printf("shown\n");
    std::fflush(stdout);
  }
  return TRUE;
}

gboolean stdin_closed(GIOChannel*, GIOCondition, gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s WIDTH HEIGHT TAG TITLE\n", argv[0]);
    return 2;
  }
  gdk_set_allowed_backends("wayland");
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "cannot open the Wayland display\n");
    return 1;
  }
  Pattern pattern;
  pattern.tag = std::atoi(argv[3]);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), argv[4]);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
  gtk_widget_set_app_paintable(window, TRUE);
  g_signal_connect(window, "draw", G_CALLBACK(draw), &pattern);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GIOChannel* in = g_io_channel_unix_new(STDIN_FILENO);
  g_io_add_watch(in, GIOCondition(G_IO_HUP | G_IO_ERR | G_IO_IN), stdin_closed, nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
