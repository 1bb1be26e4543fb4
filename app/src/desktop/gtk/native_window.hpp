#pragma once
// A GTK window holding one web view, seen by the rest of the program as a desktop::Window.
// The public Window methods may be called from any thread; the others are main-thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/bridge_protocol.hpp"
#include "desktop/builder.hpp"
#include "desktop/gtk/main_thread.hpp"

namespace tindrel::desktop::gtk {

struct PhysicalPoint {
  int x = 0, y = 0;
};
struct PhysicalSize {
  int width = 0, height = 0;
};

class NativeWindow final : public Window, public std::enable_shared_from_this<NativeWindow> {
 public:
  NativeWindow(std::shared_ptr<MainThread> main, const WindowDefinition& def);
  ~NativeWindow() override;

  const std::string& label() const override { return label_; }
  Result<void> show() override;
  Result<void> hide() override;
  Result<bool> is_visible() override;
  Result<void> set_focus() override;
  Result<void> unminimize() override;
  Result<void> set_always_on_top(bool on_top) override;
  Result<void> set_position(double logical_x, double logical_y) override;
  Result<void> set_size(double logical_width, double logical_height) override;
  Result<std::optional<Monitor>> current_monitor() override;
  Result<std::optional<Monitor>> primary_monitor() override;
  Result<void> set_background_color(Rgba color) override;
  Result<bool> has_alpha_visual() override;
  Result<void> drop_alpha_visual() override;
  Result<bool> prefers_dark_appearance() override;
  Result<std::uint64_t> native_handle() override;
  Result<bool> withdraw_for_capture() override;
  Result<void> return_after_capture() override;

  // Main thread only.
  GtkWindow* gtk_window() const { return window_ ? GTK_WINDOW(window_) : nullptr; }
  WebKitWebView* view() const { return view_; }
  // Puts `view` in the window in place of the current one.
  void set_view(WebKitWebView* view);
  // Maps a hidden window unseen and unknown to the window manager, so that its page
  // gets display frames and paints while nobody sees or lists it; show() makes it an ordinary
  // window again. Main thread.
  void map_veiled();
  void forget_widgets();  // the GTK window was destroyed
  void minimize();
  void close();
  // A move drag by the window manager, from the last button press on the view.
  Result<void> start_dragging();
  void note_button_press(const GdkEventButton& event);
  Result<PhysicalPoint> inner_position();
  Result<PhysicalPoint> outer_position();
  Result<PhysicalSize> inner_size();
  Result<PhysicalSize> outer_size();
  double scale_factor() const;
  Result<std::string> title() const;
  Result<bool> is_always_on_top() const;
  Result<bool> is_decorated() const;
  // The page's event subscriptions, cleared when a new page loads.
  void listen(const std::string& event, std::uint64_t id) { listeners_[event].insert(id); }
  void unlisten(const std::string& event, std::uint64_t id);
  bool listens_to(const std::string& event) const;
  void clear_listeners() { listeners_.clear(); }
  // Long texts answered to the page, for it to name when it sends them back; a new page
  // starts with none.
  KeptTexts& kept_texts() { return kept_; }
  // Which document the view shows, one more for each that loads: a reply sent in parts goes to
  // the page that asked, not to a later one.
  std::uint64_t page() const { return page_; }
  void note_new_page() { ++page_; }
  std::uint64_t next_parted_reply() { return next_parted_reply_++; }
  // The secret the shim of this window's top frame sends with every call.
  const std::string& bridge_token() const { return token_; }

 private:
  // Runs `fn` with the live GTK window on the main thread; posted from workers.
  Result<void> change(std::function<void(GtkWindow*)> fn);
  template <class T>
  Result<T> ask(std::function<Result<T>(GtkWindow*)> fn);
  GdkWindow* realized_gdk_window();
  void paint_background();
  void unveil();
  void set_x11_name(bool named);
  // Tells this window's page it moved or was resized (main thread, from configure events).
  void note_configured();
  void emit_own(std::string_view event, const nlohmann::json& payload);

  std::shared_ptr<MainThread> main_;
  std::string label_;
  std::optional<PhysicalPoint> last_position_;
  std::optional<std::pair<int, int>> withdrawn_at_;  // where a capture took the window from
  std::optional<PhysicalSize> last_size_;
  std::string token_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  Rgba background_;
  bool transparent_ = false;
  bool veiled_ = false;             // mapped override-redirect, shaped to nothing and nameless until shown
  bool veiled_by_opacity_ = false;  // under a compositing manager: transparent, not shaped away
  bool on_top_ = false;             // GTK keeps no readable keep-above state before the window is mapped
  std::map<std::string, std::set<std::uint64_t>> listeners_;
  KeptTexts kept_;
  std::uint64_t page_ = 0;
  std::uint64_t next_parted_reply_ = 1;
  struct LastPress {
    guint button;
    int x_root, y_root;
    guint32 time;
  };
  std::optional<LastPress> last_press_;
};

}  // namespace tindrel::desktop::gtk
