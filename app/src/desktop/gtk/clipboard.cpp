#include "desktop/gtk/clipboard.hpp"

#include <memory>

namespace tindrel::desktop::gtk {
namespace {

struct PendingRead {
  Clipboard::TextCallback done;
  guint timer = 0;
  bool finished = false;

  void finish(Result<std::optional<std::string>> result) {
    if (finished) return;
    finished = true;
    if (timer != 0) g_source_remove(timer);
    timer = 0;
    auto callback = std::move(done);
    callback(std::move(result));
  }
};

using PendingPtr = std::shared_ptr<PendingRead>;

void on_text(GtkClipboard*, const gchar* text, gpointer data) {
  std::unique_ptr<PendingPtr> pending(static_cast<PendingPtr*>(data));
  std::optional<std::string> value;
  if (text != nullptr) value = std::string(text);
  (*pending)->finish(std::move(value));
}

// UTF8_STRING as it was sent: GTK's own text conversion would turn CR LF into LF. Other
// owners (Latin-1 only, say) go through that conversion.
void on_utf8_contents(GtkClipboard* clipboard, GtkSelectionData* data, gpointer box) {
  auto& pending = *static_cast<PendingPtr*>(box);
  gint length = gtk_selection_data_get_length(data);
  const guchar* bytes = gtk_selection_data_get_data(data);
  if (!pending->finished && length >= 0 && bytes != nullptr &&
      gtk_selection_data_get_format(data) == 8 &&
      g_utf8_validate_len(reinterpret_cast<const gchar*>(bytes), static_cast<gsize>(length), nullptr)) {
    std::unique_ptr<PendingPtr> done(static_cast<PendingPtr*>(box));
    (*done)->finish(std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)));
    return;
  }
  if (pending->finished) {
    delete static_cast<PendingPtr*>(box);
    return;
  }
  gtk_clipboard_request_text(clipboard, on_text, box);
}

gboolean on_timeout(gpointer data) {
  auto& pending = *static_cast<PendingPtr*>(data);
  pending->timer = 0;
  pending->finish(std::unexpected(std::string("the clipboard's owner did not answer in time")));
  return G_SOURCE_REMOVE;
}

}  // namespace

GtkClipboard* GtkClipboardAccess::selection() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

void GtkClipboardAccess::read_text(TextCallback done) {
  auto pending = std::make_shared<PendingRead>();
  pending->done = std::move(done);
  pending->timer = g_timeout_add_full(G_PRIORITY_DEFAULT, kReadTimeoutMs, on_timeout, new PendingPtr(pending),
                                      [](gpointer data) { delete static_cast<PendingPtr*>(data); });
  // GTK always calls back, at the latest after its own, longer selection time-out; a text we
  // own ourselves may come back before this returns.
  gtk_clipboard_request_contents(selection(), gdk_atom_intern_static_string("UTF8_STRING"), on_utf8_contents,
                                 new PendingPtr(pending));
}

Result<void> GtkClipboardAccess::write_text(std::string_view text) {
  GtkClipboard* clipboard = selection();
  if (clipboard == nullptr) return std::unexpected(std::string("the display has no clipboard"));
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  // Lets hand_over_to_manager store it in every text form.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return {};
}

void GtkClipboardAccess::hand_over_to_manager() {
  GtkClipboard* clipboard = selection();
  if (clipboard == nullptr) return;
  GdkDisplay* display = gtk_clipboard_get_display(clipboard);
  if (!gdk_display_supports_clipboard_persistence(display)) return;
  gtk_clipboard_store(clipboard);
}

}  // namespace tindrel::desktop::gtk
