#pragma once
// The X11 CLIPBOARD selection through GTK. Reads are asynchronous with a time-out of our own,
// so a slow or vanished owner never holds a command; what we wrote is handed to a clipboard
// manager at exit, where one runs, so it outlives the program.
#include <gtk/gtk.h>

#include "desktop/clipboard.hpp"

namespace tindrel::desktop::gtk {

class GtkClipboardAccess final : public Clipboard {
 public:
  static constexpr guint kReadTimeoutMs = 2000;

  void read_text(TextCallback done) override;
  Result<void> write_text(std::string_view text) override;
  // At exit, on the main thread, while the display is still open.
  void hand_over_to_manager();

 private:
  static GtkClipboard* selection();
};

}  // namespace tindrel::desktop::gtk
