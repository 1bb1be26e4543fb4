#include "desktop/gtk/clipboard.hpp"

#include <memory>
#include <optional>
#include <string_view>

#include "core/utf8.hpp"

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

// The selection's bytes, when the owner sent them in 8-bit form as `type` (an owner may answer
// any request with its one kind of data, a picture say).
std::optional<std::string_view> bytes_of(GtkSelectionData* data, GdkAtom type) {
  gint length = gtk_selection_data_get_length(data);
  const guchar* bytes = gtk_selection_data_get_data(data);
  if (length < 0 || bytes == nullptr || gtk_selection_data_get_format(data) != 8 ||
      gtk_selection_data_get_data_type(data) != type) {
    return std::nullopt;
  }
  return std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

// STRING (Latin-1) as it was sent; owners of neither plain form go through GTK's own text
// conversion, which ends the text at a NUL.
void on_latin1_contents(GtkClipboard* clipboard, GtkSelectionData* data, gpointer box) {
  auto& pending = *static_cast<PendingPtr*>(box);
  if (pending->finished) {
    delete static_cast<PendingPtr*>(box);
    return;
  }
  if (auto bytes = bytes_of(data, GDK_TARGET_STRING)) {
    std::unique_ptr<PendingPtr> done(static_cast<PendingPtr*>(box));
    (*done)->finish(core::latin1_to_utf8(*bytes));
    return;
  }
  gtk_clipboard_request_text(clipboard, on_text, box);
}

// UTF8_STRING as it was sent, NUL characters included: GTK's own text conversion would turn
// CR LF into LF and end the text at a NUL.
void on_utf8_contents(GtkClipboard* clipboard, GtkSelectionData* data, gpointer box) {
  auto& pending = *static_cast<PendingPtr*>(box);
  if (pending->finished) {
    delete static_cast<PendingPtr*>(box);
    return;
  }
  if (auto bytes = bytes_of(data, gdk_atom_intern_static_string("UTF8_STRING")); bytes && core::valid_utf8(*bytes)) {
    std::unique_ptr<PendingPtr> done(static_cast<PendingPtr*>(box));
    (*done)->finish(std::string(*bytes));
    return;
  }
  gtk_clipboard_request_contents(clipboard, GDK_TARGET_STRING, on_latin1_contents, box);
}

// Serves our text in every text form; the plain UTF-8 one with all its bytes.
void serve_text(GtkClipboard*, GtkSelectionData* data, guint, gpointer owned) {
  const auto& text = *static_cast<const std::string*>(owned);
  gtk_selection_data_set_text(data, text.data(), static_cast<gint>(text.size()));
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
  if (text.size() > static_cast<std::size_t>(G_MAXINT))
    return std::unexpected(std::string("the text is too long for the clipboard"));
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, 0);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);
  // gtk_clipboard_set_text would keep the text only up to its first NUL.
  auto* owned = new std::string(text);
  const bool taken = gtk_clipboard_set_with_data(
      clipboard, targets, static_cast<guint>(count), serve_text,
      +[](GtkClipboard*, gpointer data) { delete static_cast<std::string*>(data); }, owned);
  gtk_target_table_free(targets, count);
  if (!taken) {
    delete owned;
    return std::unexpected(std::string("the clipboard could not be taken"));
  }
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
