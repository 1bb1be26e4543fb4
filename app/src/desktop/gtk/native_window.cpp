#include "desktop/gtk/native_window.hpp"

#include <gdk/gdkx.h>
#include <sys/random.h>

#include <cmath>

#include <fmt/format.h>

#include "desktop/bridge_protocol.hpp"
#include "desktop/gtk/web_view.hpp"

namespace tindrel::desktop::gtk {
namespace {

constexpr const char* kClosed = "the window is closed";
// A compositing manager's opacity of a top-level window, 0 (transparent) to 0xffffffff.
constexpr const char* kOpacity = "_NET_WM_WINDOW_OPACITY";

std::string random_token() {
  unsigned char bytes[16] = {};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    auto n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  std::string out;
  for (unsigned char b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

int round_px(double v) { return static_cast<int>(std::lround(v)); }

Monitor to_monitor(GdkMonitor* m) {
  GdkRectangle r;
  gdk_monitor_get_geometry(m, &r);
  int scale = gdk_monitor_get_scale_factor(m);
  const char* model = gdk_monitor_get_model(m);
  Monitor out;
  out.name = model ? model : "";
  out.x = r.x * scale;
  out.y = r.y * scale;
  out.width = static_cast<std::uint32_t>(r.width * scale);
  out.height = static_cast<std::uint32_t>(r.height * scale);
  out.scale_factor = scale;
  GdkRectangle work;
  gdk_monitor_get_workarea(m, &work);
  out.work_area = {work.x * scale, work.y * scale, static_cast<std::uint32_t>(work.width * scale),
                   static_cast<std::uint32_t>(work.height * scale)};
  return out;
}

GdkMonitor* primary_or_first(GdkDisplay* display) {
  GdkMonitor* m = gdk_display_get_primary_monitor(display);
  if (!m && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
  return m;
}

// The icon the window manager and task switchers show (_NET_WM_ICON).
void set_icons(GtkWindow* window, const std::vector<std::string_view>& pngs) {
  GList* list = nullptr;
  for (auto png : pngs) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) continue;
    const bool read = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
    if (gdk_pixbuf_loader_close(loader, nullptr) && read) {
      if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) list = g_list_append(list, g_object_ref(pixbuf));
    }
    g_object_unref(loader);
  }
  if (list) gtk_window_set_icon_list(window, list);
  g_list_free_full(list, g_object_unref);
}

}  // namespace

NativeWindow::NativeWindow(std::shared_ptr<MainThread> main, const WindowDefinition& def)
    : main_(std::move(main)), label_(def.label), token_(random_token()), background_(def.background) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* w = GTK_WINDOW(window_);
  gtk_window_set_title(w, def.title.c_str());
  gtk_window_set_default_size(w, round_px(def.width), round_px(def.height));
  if (def.min_width || def.min_height) {
    GdkGeometry hints{};
    hints.min_width = round_px(def.min_width.value_or(0));
    hints.min_height = round_px(def.min_height.value_or(0));
    gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (def.center) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(w, def.resizable);
  gtk_window_set_decorated(w, def.decorations);
  gtk_window_set_keep_above(w, def.always_on_top);
  on_top_ = def.always_on_top;
  gtk_window_set_skip_taskbar_hint(w, def.skip_taskbar);
  gtk_window_set_accept_focus(w, def.focus);
  set_icons(w, def.icons_png);

  // Transparency needs a compositing manager; without one the pixels would come out black
  // anyway, so the window is plainly opaque then.
  GdkScreen* screen = gtk_widget_get_screen(window_);
  GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
  transparent_ = def.transparent && rgba && gdk_screen_is_composited(screen);
  if (transparent_) gtk_widget_set_visual(window_, rgba);
  if (!transparent_) background_.a = 255;
  gtk_widget_set_app_paintable(window_, TRUE);
  g_signal_connect(window_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer self) -> gboolean {
                     const Rgba& c = static_cast<NativeWindow*>(self)->background_;
                     cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
                     cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                     cairo_paint(cr);
                     return FALSE;
                   }),
                   this);
  // Some managers (GNOME Shell) ignore the state a window asks for before its map, and keep it
  // above only when asked again once it is mapped: GDK then sends the EWMH client message.
  g_signal_connect(window_, "map-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer self) -> gboolean {
                     auto* native = static_cast<NativeWindow*>(self);
                     GdkWindow* gw = gtk_widget_get_window(widget);
                     if (native->on_top_ && !native->veiled_ && gw && GDK_IS_X11_WINDOW(gw)) {
                       gdk_window_set_keep_above(gw, TRUE);
                     }
                     return FALSE;
                   }),
                   this);
  // The page saves the window's geometry after it moved or was resized.
  g_signal_connect(window_, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<NativeWindow*>(self)->note_configured();
                     return FALSE;
                   }),
                   this);
}

void NativeWindow::note_configured() {
  auto position = outer_position();
  auto size = inner_size();
  if (!position || !size) return;
  if (!last_position_ || last_position_->x != position->x || last_position_->y != position->y) {
    last_position_ = *position;
    emit_own("window:moved", {{"x", position->x}, {"y", position->y}});
  }
  if (!last_size_ || last_size_->width != size->width || last_size_->height != size->height) {
    last_size_ = *size;
    emit_own("window:resized", {{"width", size->width}, {"height", size->height}});
  }
}

void NativeWindow::emit_own(std::string_view event, const nlohmann::json& payload) {
  if (!view_ || !listens_to(std::string(event))) return;
  auto script = event_script(event, script_safe_json(payload));
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

NativeWindow::~NativeWindow() = default;

void NativeWindow::set_view(WebKitWebView* view) {
  if (!window_) return;
  if (view_) gtk_container_remove(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  view_ = view;
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view));
  paint_background();
  gtk_widget_show(GTK_WIDGET(view));
}

void NativeWindow::forget_widgets() {
  window_ = nullptr;
  view_ = nullptr;
  listeners_.clear();
}

void NativeWindow::paint_background() {
  if (view_) {
    GdkRGBA c{background_.r / 255.0, background_.g / 255.0, background_.b / 255.0, background_.a / 255.0};
    webkit_web_view_set_background_color(view_, &c);
  }
  if (window_) gtk_widget_queue_draw(window_);
}

Result<void> NativeWindow::change(std::function<void(GtkWindow*)> fn) {
  if (main_->is_current()) {
    if (!window_) return std::unexpected(std::string(kClosed));
    fn(GTK_WINDOW(window_));
    return {};
  }
  // Posted work finds out on the main thread whether the window is still open.
  main_->post([self = shared_from_this(), fn = std::move(fn)] {
    if (self->window_) fn(GTK_WINDOW(self->window_));
  });
  return {};
}

template <class T>
Result<T> NativeWindow::ask(std::function<Result<T>(GtkWindow*)> fn) {
  return main_->query<T>([self = shared_from_this(), fn = std::move(fn)]() -> Result<T> {
    if (!self->window_) return std::unexpected(std::string(kClosed));
    return fn(GTK_WINDOW(self->window_));
  });
}

Result<void> NativeWindow::show() {
  // Presenting a shown window would take the focus from where the user moved it and undo a
  // minimise: a window that is shown already stays as it is. A veiled one is not shown yet.
  return change([self = shared_from_this()](GtkWindow* w) {
    if (self->veiled_) {
      self->unveil();
      gtk_window_present(w);
    } else if (!gtk_widget_get_visible(GTK_WIDGET(w))) {
      gtk_window_present(w);
    }
  });
}
Result<void> NativeWindow::hide() {
  return change([self = shared_from_this()](GtkWindow* w) {
    self->unveil();
    gtk_widget_hide(GTK_WIDGET(w));
  });
}
Result<bool> NativeWindow::is_visible() {
  return ask<bool>([self = shared_from_this()](GtkWindow* w) -> Result<bool> {
    return gtk_widget_get_visible(GTK_WIDGET(w)) != 0 && !self->veiled_;
  });
}

// A hidden window's page gets no display frames, so whatever waits for one waits in vain, and
// it paints only once mapped, while the user looks at an empty window. Mapped with an empty
// shape it paints unseen (no compositing manager needed), and with an empty input shape it lets
// clicks through. Until shown it is no client of the window manager (override-redirect) and
// carries no name, so no taskbar, pager or window list finds it.
void NativeWindow::map_veiled() {
  if (!window_ || gtk_widget_get_visible(window_)) return;
  GdkWindow* gw = realized_gdk_window();
  if (!gw || !GDK_IS_X11_WINDOW(gw)) return;
  gdk_window_set_override_redirect(gw, TRUE);
  set_x11_name(false);
  cairo_region_t* nothing = cairo_region_create();
  gtk_widget_input_shape_combine_region(window_, nothing);
  // A window shaped to nothing is never drawn, and a page that composites its frames (as it
  // does under a compositing manager) waits for each frame to be drawn: it would stop at its
  // first one, which the reveal then shows until the page catches up. Fully transparent
  // instead, the window is drawn and the compositing manager shows none of it.
  veiled_by_opacity_ = gdk_screen_is_composited(gtk_widget_get_screen(window_)) != 0;
  if (veiled_by_opacity_) {
    const gulong transparent = 0;
    gdk_property_change(gw, gdk_atom_intern_static_string(kOpacity), gdk_atom_intern_static_string("CARDINAL"), 32,
                        GDK_PROP_MODE_REPLACE, reinterpret_cast<const guchar*>(&transparent), 1);
  } else {
    gtk_widget_shape_combine_region(window_, nothing);
  }
  cairo_region_destroy(nothing);
  // No manager gives it the focus now; the show's map is a new window's, focused as one (a
  // focus-on-map of FALSE here would stay in its user time and keep the focus away then).
  veiled_ = true;
  gtk_widget_show(window_);
}

// The manager takes a window only when it is mapped without override-redirect: withdrawn here,
// the caller's present maps it again as the manager's client. It is withdrawn beneath GTK, which
// keeps the widget mapped: unmapped by GTK it would be placed anew when mapped (centred, not
// where the setup step put it), and the present would only map it, which gives it the focus
// only where a window manager does; on a mapped widget the present sets the focus itself.
void NativeWindow::unveil() {
  if (!veiled_ || !window_) return;
  veiled_ = false;
  GdkWindow* gw = gtk_widget_get_window(window_);
  gdk_window_hide(gw);
  gdk_window_set_override_redirect(gw, FALSE);
  set_x11_name(true);
  if (veiled_by_opacity_) {
    gdk_property_delete(gw, gdk_atom_intern_static_string(kOpacity));
  } else {
    gtk_widget_shape_combine_region(window_, nullptr);
  }
  gtk_widget_input_shape_combine_region(window_, nullptr);
}

// WM_NAME and _NET_WM_NAME of the realised window: the title, or none.
void NativeWindow::set_x11_name(bool named) {
  GdkWindow* gw = gtk_widget_get_window(window_);
  if (named) {
    const char* t = gtk_window_get_title(GTK_WINDOW(window_));
    gdk_window_set_title(gw, t ? t : "");
    return;
  }
  for (const char* name : {"WM_NAME", "_NET_WM_NAME"}) gdk_property_delete(gw, gdk_atom_intern_static_string(name));
}

Result<void> NativeWindow::set_focus() {
  return change([self = shared_from_this()](GtkWindow* w) {
    self->unveil();
    gtk_window_present(w);
  });
}
Result<void> NativeWindow::unminimize() {
  return change([](GtkWindow* w) { gtk_window_deiconify(w); });
}
Result<bool> NativeWindow::withdraw_for_capture() {
  if (!main_->is_current()) return std::unexpected(std::string("not on the event loop's thread"));
  if (!window_ || veiled_ || !gtk_widget_get_visible(window_)) return false;
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  withdrawn_at_ = std::pair(x, y);
  gtk_widget_hide(window_);
  // A round trip: the server (X or the compositor) has taken the window off when it answers.
  gdk_display_sync(gtk_widget_get_display(window_));
  return true;
}
Result<void> NativeWindow::return_after_capture() {
  if (!main_->is_current()) return std::unexpected(std::string("not on the event loop's thread"));
  if (!window_ || !withdrawn_at_) return {};
  gtk_widget_show(window_);
  // A manager places a window that comes back anew; an X11 one may be asked for its old place.
  gtk_window_move(GTK_WINDOW(window_), withdrawn_at_->first, withdrawn_at_->second);
  withdrawn_at_.reset();
  gdk_display_flush(gtk_widget_get_display(window_));
  return {};
}
Result<void> NativeWindow::set_always_on_top(bool on_top) {
  return change([self = shared_from_this(), on_top](GtkWindow* w) {
    self->on_top_ = on_top;
    gtk_window_set_keep_above(w, on_top);
  });
}
Result<void> NativeWindow::set_position(double x, double y) {
  return change([x, y](GtkWindow* w) { gtk_window_move(w, round_px(x), round_px(y)); });
}
Result<void> NativeWindow::set_size(double width, double height) {
  if (!(width >= 1 && height >= 1)) return std::unexpected(std::string("window size must be positive"));
  return change([width, height](GtkWindow* w) { gtk_window_resize(w, round_px(width), round_px(height)); });
}

Result<std::optional<Monitor>> NativeWindow::current_monitor() {
  return ask<std::optional<Monitor>>([self = shared_from_this()](GtkWindow* w) -> Result<std::optional<Monitor>> {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
    GdkWindow* gw = self->realized_gdk_window();
    GdkMonitor* m = gw ? gdk_display_get_monitor_at_window(display, gw) : nullptr;
    if (!m) m = primary_or_first(display);
    if (!m) return std::optional<Monitor>();
    return std::optional<Monitor>(to_monitor(m));
  });
}

Result<std::optional<Monitor>> NativeWindow::primary_monitor() {
  return ask<std::optional<Monitor>>([](GtkWindow* w) -> Result<std::optional<Monitor>> {
    GdkMonitor* m = primary_or_first(gtk_widget_get_display(GTK_WIDGET(w)));
    if (!m) return std::optional<Monitor>();
    return std::optional<Monitor>(to_monitor(m));
  });
}

Result<void> NativeWindow::set_background_color(Rgba color) {
  return change([self = shared_from_this(), color](GtkWindow*) {
    self->background_ = color;
    if (!self->transparent_) self->background_.a = 255;
    self->paint_background();
  });
}

Result<bool> NativeWindow::has_alpha_visual() {
  return ask<bool>([self = shared_from_this()](GtkWindow*) -> Result<bool> { return self->transparent_; });
}

Result<void> NativeWindow::drop_alpha_visual() {
  auto dropped = ask<bool>([self = shared_from_this()](GtkWindow* w) -> Result<bool> {
    if (!self->transparent_) return true;
    if (gtk_widget_get_realized(GTK_WIDGET(w))) return std::unexpected(std::string("the window is realised already"));
    gtk_widget_set_visual(GTK_WIDGET(w), gdk_screen_get_system_visual(gtk_widget_get_screen(GTK_WIDGET(w))));
    self->transparent_ = false;
    self->background_.a = 255;
    self->paint_background();
    if (self->view_) render_without_compositing(webkit_web_view_get_settings(self->view_));
    return true;
  });
  if (!dropped) return std::unexpected(std::move(dropped.error()));
  return {};
}

// The web engine's own reading of the preference (WebKitGTK on GTK 3): the settings' dark
// flag, then a theme name ending in "-dark", then a GTK_THEME of the form "name:dark".
Result<bool> NativeWindow::prefers_dark_appearance() {
  return ask<bool>([](GtkWindow* w) -> Result<bool> {
    GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(w));
    gboolean prefer_dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme, nullptr);
    const bool dark_theme = theme && g_str_has_suffix(theme, "-dark");
    g_free(theme);
    if (prefer_dark || dark_theme) return true;
    const char* env = g_getenv("GTK_THEME");
    return env != nullptr && g_str_has_suffix(env, ":dark");
  });
}

Result<std::uint64_t> NativeWindow::native_handle() {
  return ask<std::uint64_t>([self = shared_from_this()](GtkWindow*) -> Result<std::uint64_t> {
    GdkWindow* gw = self->realized_gdk_window();
    if (!gw || !GDK_IS_X11_WINDOW(gw)) return std::unexpected(std::string("the window has no X11 window"));
    return static_cast<std::uint64_t>(gdk_x11_window_get_xid(gw));
  });
}

GdkWindow* NativeWindow::realized_gdk_window() {
  if (!window_) return nullptr;
  gtk_widget_realize(window_);
  return gtk_widget_get_window(window_);
}

void NativeWindow::minimize() {
  if (window_) gtk_window_iconify(GTK_WINDOW(window_));
}

void NativeWindow::close() {
  if (window_) gtk_window_close(GTK_WINDOW(window_));
}

void NativeWindow::note_button_press(const GdkEventButton& event) {
  last_press_ = LastPress{event.button, static_cast<int>(event.x_root), static_cast<int>(event.y_root), event.time};
}

Result<void> NativeWindow::start_dragging() {
  if (!window_) return std::unexpected(std::string(kClosed));
  // The window manager moves the window for as long as the press that began the drag is held.
  if (!last_press_) return std::unexpected(std::string("no mouse button press to drag the window with"));
  gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(last_press_->button), last_press_->x_root,
                             last_press_->y_root, last_press_->time);
  return {};
}

Result<std::string> NativeWindow::title() const {
  if (!window_) return std::unexpected(std::string(kClosed));
  const char* t = gtk_window_get_title(GTK_WINDOW(window_));
  return std::string(t ? t : "");
}

Result<bool> NativeWindow::is_always_on_top() const {
  if (!window_) return std::unexpected(std::string(kClosed));
  return on_top_;
}

Result<bool> NativeWindow::is_decorated() const {
  if (!window_) return std::unexpected(std::string(kClosed));
  return gtk_window_get_decorated(GTK_WINDOW(window_)) != 0;
}

double NativeWindow::scale_factor() const { return window_ ? gtk_widget_get_scale_factor(window_) : 1.0; }

Result<PhysicalPoint> NativeWindow::inner_position() {
  GdkWindow* gw = realized_gdk_window();
  if (!gw) return std::unexpected(std::string(kClosed));
  int x = 0, y = 0;
  gdk_window_get_origin(gw, &x, &y);
  int s = gtk_widget_get_scale_factor(window_);
  return PhysicalPoint{x * s, y * s};
}

Result<PhysicalPoint> NativeWindow::outer_position() {
  GdkWindow* gw = realized_gdk_window();
  if (!gw) return std::unexpected(std::string(kClosed));
  GdkRectangle r;
  gdk_window_get_frame_extents(gw, &r);
  int s = gtk_widget_get_scale_factor(window_);
  return PhysicalPoint{r.x * s, r.y * s};
}

Result<PhysicalSize> NativeWindow::inner_size() {
  if (!window_) return std::unexpected(std::string(kClosed));
  int w = 0, h = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
  int s = gtk_widget_get_scale_factor(window_);
  return PhysicalSize{w * s, h * s};
}

Result<PhysicalSize> NativeWindow::outer_size() {
  GdkWindow* gw = realized_gdk_window();
  if (!gw) return std::unexpected(std::string(kClosed));
  if (!gtk_widget_get_mapped(window_)) return inner_size();
  GdkRectangle r;
  gdk_window_get_frame_extents(gw, &r);
  int s = gtk_widget_get_scale_factor(window_);
  return PhysicalSize{r.width * s, r.height * s};
}

void NativeWindow::unlisten(const std::string& event, std::uint64_t id) {
  auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  it->second.erase(id);
  if (it->second.empty()) listeners_.erase(it);
}

bool NativeWindow::listens_to(const std::string& event) const { return listeners_.contains(event); }

}  // namespace tindrel::desktop::gtk
