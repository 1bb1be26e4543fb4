/*
 * Carries calls and events between a page and the program over the GTK main loop, and decides when
 * that loop ends. A script message enters handle_call, which checks the page's address and token
 * and passes the arguments with a BridgeResolver to a built-in or the command handler; the
 * resolver posts its reply to the main thread. Events go the other way, as scripts run in the
 * windows that listen or held for a first listener. One mutex guards the window list and exit
 * code, and is released before scripts run or widgets are destroyed.
 */
#include "desktop/gtk/native_app.hpp"

#include <glib-unix.h>
#include <malloc.h>

#include <utility>

#include "core/log.hpp"
#include "desktop/gtk/builtins.hpp"

namespace tindrel::desktop::gtk {
namespace {
spdlog::logger& log() { return core::log::target("tindrel_app_lib::desktop"); }

std::string json_text(std::string_view message) { return script_safe_json(nlohmann::json(std::string(message))); }

// No callback is given, so an error the script throws is not reported here.
void run_script(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}
}  // namespace

// Notes which page called (0 if the window is gone), so that send can tell it from a page loaded
// later in the same window.
BridgeResolver::BridgeResolver(std::shared_ptr<MainThread> main, WebKitScriptMessageReply* reply,
                               std::weak_ptr<NativeWindow> window)
    : main_(std::move(main)),
      reply_(webkit_script_message_reply_ref(reply)),
      window_(std::move(window)),
      page_(window_.lock() ? window_.lock()->page() : 0) {}

BridgeResolver::~BridgeResolver() {
  // Works from a destructor because the task that send posts captures the reply, window and page
  // number, and nothing of this object.
  if (!answered_.load()) answer(false, json_text("the command ended without an answer"));
}

void BridgeResolver::answer(bool ok, std::string json) {
  // Of two racing answers the first wins; the other returns before it touches reply_, which send
  // empties.
  if (answered_.exchange(true)) return;
  // The answer takes the resolver's reference along: the reply is touched on the main thread
  // only. It goes back as the reply's message text, plain text all the way to the page. A script
  // value would not do: WebKit reads it in its current script context, which it replaces after
  // ten idle seconds, and a value kept from an earlier context then corrupts the engine's string
  // tables (a crash seconds later).
  //
  // A capture's Base64 is found where it lies and sent after the envelope, not read as JSON by
  // either side; any other long text is read out of the reply whole. Those replies keep their one
  // message (the picture's way to the page is timed); any other long reply goes in parts.
  if (ok && keep_long_text_) {
    if (auto plain = plain_long_text_of(json)) {
      // std::function may copy what it holds and calls it as const; the shared pointers spare a
      // copy of the long text and still let it be moved out.
      send([plain = std::make_shared<PlainLongText>(std::move(*plain)),
            json = std::make_shared<std::string>(std::move(json))](NativeWindow* window) {
        if (!window) return reply_envelope(true, std::move(*json));
        // The reply itself is kept once the envelope is written, its Base64 where it lies.
        KeptTexts& kept = window->kept_texts();
        std::string envelope = reply_envelope(*json, *plain, kept.next_name());
        kept.keep(std::move(*json), plain->begin, plain->end);
        return envelope;
      });
      return;
    }
  }
  auto long_text = std::make_shared<std::optional<LongText>>(ok && keep_long_text_ ? long_text_of(json) : std::nullopt);
  send(
      [ok, long_text, json = std::make_shared<std::string>(std::move(json))](NativeWindow* window) {
        if (*long_text && window) {
          auto name = window->kept_texts().keep(std::move((*long_text)->text));
          return reply_envelope(std::move(*json), name, (*long_text)->path);
        }
        return reply_envelope(ok, std::move(*json));
      },
      !*long_text);
}

void BridgeResolver::ask_resend() {
  if (answered_.exchange(true)) return;
  send([](NativeWindow*) { return resend_envelope(); });
}

void BridgeResolver::send(std::function<std::string(NativeWindow*)> envelope, bool in_parts) {
  main_->post([reply = std::exchange(reply_, nullptr), window = window_, page = page_, envelope = std::move(envelope),
               in_parts] {
    auto w = window.lock();
    std::string text = envelope(w.get());
    // Measured before a parted reply swaps its text for the joining message, whose length says
    // nothing about the memory the answer took.
    const bool long_reply = text.size() >= kTrimAfterBytes;
    // Parts run as scripts in the page the view shows now. If that is no longer the one that
    // called, the reply goes whole instead.
    if (in_parts && text.size() >= kPartedReplyMin && w && w->view() && w->page() == page) {
      const std::uint64_t id = w->next_parted_reply();
      const auto parts = reply_parts(text);
      for (const auto part : parts) run_script(w->view(), reply_part_script(id, part));
      // The long text ends up in a temporary that dies with the statement, so it is freed before
      // the trim; clear() would keep the buffer.
      std::string(joined_reply(id, parts.size())).swap(text);
    }
    webkit_script_message_reply_return_error_message(reply, text.c_str());
    webkit_script_message_reply_unref(reply);
    std::string().swap(text);
    // The C library keeps what a long answer freed (its text, record and copies, on the worker's
    // heap and this one) for later use; given back, the program returns to its resting size.
    if (long_reply) malloc_trim(0);
  });
}

NativeApp::NativeApp(std::shared_ptr<MainThread> main, AppConfig config, CommandHandler handler)
    : main_(std::move(main)), config_(std::move(config)), handler_(std::move(handler)) {}

// Closed windows stay in windows_, so a label can still find one whose widgets are gone.
std::shared_ptr<Window> NativeApp::get_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  for (const auto& w : windows_) {
    if (w->label() == label) return w;
  }
  return nullptr;
}

std::shared_ptr<NativeWindow> NativeApp::first_window() const {
  std::lock_guard lock(mutex_);
  return windows_.empty() ? nullptr : windows_.front();
}

void NativeApp::add_window(std::shared_ptr<NativeWindow> window) {
  std::lock_guard lock(mutex_);
  windows_.push_back(std::move(window));
}

Result<void> NativeApp::emit(std::string_view event, const nlohmann::json& payload) {
  return emit_script(event, script_safe_json(payload));
}

Result<void> NativeApp::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  return emit_script(event, script_safe_json(payload));
}

// Success says nothing about delivery: whether a page listens is found out in the task, on the
// main thread.
Result<void> NativeApp::emit_script(std::string_view event, const std::string& payload_json) {
  main_->post(
      [self = shared_from_this(), script = event_script(event, payload_json), name = std::string(event)]() mutable {
        std::vector<std::shared_ptr<NativeWindow>> windows;
        {
          std::lock_guard lock(self->mutex_);
          windows = self->windows_;
        }
        bool delivered = false;
        for (const auto& w : windows) {
          if (!w->view() || !w->listens_to(name)) continue;
          run_script(w->view(), script);
          delivered = true;
        }
        // Held only when no window took it: if one of two windows listened, the other does not get
        // it later.
        if (!delivered) self->early_.hold(name, std::move(script));
      });
  return {};
}

void NativeApp::note_listener(NativeWindow& window, const std::string& event) {
  for (const auto& script : early_.first_listener(event)) {
    if (window.view()) run_script(window.view(), script);
  }
}

// The first code stands: exit(3) followed by exit(0) ends with 3. Before the loop exists there is
// nothing to quit, and run_loop returns the stored code instead of starting.
void NativeApp::exit(int code) {
  {
    std::lock_guard lock(mutex_);
    if (exit_code_) return;
    exit_code_ = code;
  }
  main_->post([self = shared_from_this()] {
    if (self->loop_) g_main_loop_quit(self->loop_);
  });
}

Result<void> NativeApp::watch_readable(int fd, std::function<bool()> on_ready) {
  using Callback = std::function<bool()>;
  auto* callback = new Callback(std::move(on_ready));
  guint id = g_unix_fd_add_full(
      G_PRIORITY_DEFAULT, fd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
      +[](gint, GIOCondition condition, gpointer data) -> gboolean {
        bool keep = (*static_cast<Callback*>(data))();
        // The callback runs on a hang-up too, but cannot then ask to go on: a hung-up descriptor
        // stays ready, and the loop would call it without end.
        return keep && !(condition & (G_IO_HUP | G_IO_ERR)) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      callback, +[](gpointer data) { delete static_cast<Callback*>(data); });
  if (id == 0) return std::unexpected(std::string("the event loop cannot watch the descriptor"));
  return {};
}

// The closing window's gtk_window() must be null by now, or it counts as open and the program runs
// on.
void NativeApp::window_destroyed() {
  std::lock_guard lock(mutex_);
  for (const auto& w : windows_) {
    if (w->gtk_window()) return;
  }
  // The last window is gone: the application ends normally.
  if (!exit_code_) {
    exit_code_ = 0;
    if (loop_) g_main_loop_quit(loop_);
  }
}

void NativeApp::destroy_windows() {
  std::vector<std::shared_ptr<NativeWindow>> windows;
  {
    std::lock_guard lock(mutex_);
    // Copied so that the lock is free: a destroy handler that leads to window_destroyed would
    // block on the same non-recursive mutex.
    windows = windows_;
  }
  for (const auto& w : windows) {
    if (auto* gw = w->gtk_window()) gtk_widget_destroy(GTK_WIDGET(gw));
  }
}

void NativeApp::set_exit_request(std::string event, std::chrono::milliseconds grace) {
  exit_event_ = std::move(event);
  exit_grace_ = grace;
}

void NativeApp::request_exit() {
  bool page_listens = false;
  {
    std::lock_guard lock(mutex_);
    for (const auto& w : windows_) page_listens = page_listens || (w->view() && w->listens_to(exit_event_));
  }
  // With no event name or no listening page there is nobody to wait for. A second request also
  // ends the program at once, cutting the grace short.
  if (exit_event_.empty() || exit_requested_ || !page_listens) {
    exit(0);
    return;
  }
  exit_requested_ = true;
  log().info("Asked to end: the page writes what it holds first");
  (void)emit(exit_event_, nlohmann::json(nullptr));
  using Weak = std::weak_ptr<NativeApp>;
  // The weak reference keeps the timer from prolonging the application's life. If the page has
  // already exited with code 2, say, the exit(0) here changes nothing.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(exit_grace_.count()),
      +[](gpointer data) -> gboolean {
        if (auto self = static_cast<Weak*>(data)->lock()) {
          if (!self->requested_exit()) log().warn("The page did not end the program in time; ending it now");
          self->exit(0);
        }
        return G_SOURCE_REMOVE;
      },
      new Weak(weak_from_this()), +[](gpointer data) { delete static_cast<Weak*>(data); });
}

std::optional<int> NativeApp::requested_exit() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

int NativeApp::run_loop() {
  {
    std::lock_guard lock(mutex_);
    // Check and creation share one lock: a worker's exit has either left its code here already, or
    // its queued task will find the loop to quit.
    if (exit_code_) return *exit_code_;
    loop_ = g_main_loop_new(nullptr, FALSE);
  }
  g_main_loop_run(loop_);
  std::lock_guard lock(mutex_);
  g_main_loop_unref(loop_);
  loop_ = nullptr;
  return exit_code_.value_or(0);
}

void NativeApp::handle_call(const std::shared_ptr<NativeWindow>& window, std::string_view message,
                            WebKitScriptMessageReply* reply) {
  // Made before the checks so that each refusal below has a way to answer.
  auto resolver = std::make_shared<BridgeResolver>(main_, reply, window);
  const char* uri = window->view() ? webkit_web_view_get_uri(window->view()) : nullptr;
  if (!uri || !is_app_uri(uri)) {
    log().warn("Refused a bridge call from a page outside the application ({})", uri ? uri : "no page");
    resolver->reject(json_text("bridge call refused: the page is not the application's"));
    return;
  }
  auto call = parse_bridge_call(message, window->bridge_token());
  if (!call) {
    log().warn("Refused a bridge call: {}", call.error());
    resolver->reject(json_text(call.error()));
    return;
  }
  // The page named a kept text instead of sending it, so the argument is rebuilt: prefix "data:,"
  // and text "QUJD" give "data:,QUJD". If the text is gone, the call ends before its command runs.
  if (call->kept) {
    auto text = window->kept_texts().take(call->kept->name);
    if (!text) {
      resolver->ask_resend();
      return;
    }
    std::string& arg = call->args[call->kept->arg].get_ref<std::string&>();
    arg.reserve(call->kept->prefix.size() + text->text().size());
    arg = std::move(call->kept->prefix);
    arg += text->text();
  }
  log().trace("Call from the page: {}", call->command);
  if (call->command.starts_with(kBuiltinPrefix)) {
    // The grant comes on top of the origin and token checks above.
    if (auto allowed = check_builtin(config_.grant, call->command, window->label(), is_app_uri(uri)); !allowed) {
      resolver->reject(json_text(allowed.error()));
      return;
    }
    if (!handle_builtin(*this, window, *call, *resolver)) resolver->reject(json_text(not_found_message(call->command)));
    return;
  }
  // The command is copied because the not-found message still needs it. The handler may keep the
  // resolver and answer after this returns.
  InvokeCall invoke{call->command, std::move(call->args), shared_from_this(), window, resolver};
  if (!handler_ || !handler_(std::move(invoke))) resolver->reject(json_text(not_found_message(call->command)));
}

}  // namespace tindrel::desktop::gtk
