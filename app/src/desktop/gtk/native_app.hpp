#pragma once
// The running application over GTK: its windows by label, events to the pages, the exit of
// the main loop, and the way calls from a page reach the built-ins or the command handler.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "desktop/bridge_protocol.hpp"
#include "desktop/builder.hpp"
#include "desktop/early_events.hpp"
#include "desktop/gtk/main_thread.hpp"
#include "desktop/gtk/native_window.hpp"

namespace tindrel::desktop::gtk {

class NativeApp final : public AppHandle, public std::enable_shared_from_this<NativeApp> {
 public:
  NativeApp(std::shared_ptr<MainThread> main, AppConfig config, CommandHandler handler);

  std::shared_ptr<Window> get_window(std::string_view label) override;
  Result<void> emit(std::string_view event, const nlohmann::json& payload) override;
  Result<void> emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  void exit(int code) override;
  Result<void> watch_readable(int fd, std::function<bool()> on_ready) override;

  // Main thread only.
  const AppConfig& config() const { return config_; }
  const std::shared_ptr<MainThread>& main_thread() const { return main_; }
  void add_window(std::shared_ptr<NativeWindow> window);
  std::shared_ptr<NativeWindow> first_window() const;
  void window_destroyed();  // ends the loop when no window is left
  void destroy_windows();
  // Answers one call from `window`'s page through `reply` (referenced by the caller).
  void handle_call(const std::shared_ptr<NativeWindow>& window, std::string_view message,
                   WebKitScriptMessageReply* reply);
  // A page subscribed to `event`: it receives what was sent before the event's first listener.
  void note_listener(NativeWindow& window, const std::string& event);
  // The page revealed its window: it has started, and later events go only to listeners.
  void note_page_started() { early_.close(); }
  // The exit code asked for before the loop runs (a plugin may end the launch early).
  std::optional<int> requested_exit() const;
  // Runs the main loop until exit; returns the exit code.
  int run_loop();
  // The event and grace of AppBuilder::exit_request_event.
  void set_exit_request(std::string event, std::chrono::milliseconds grace);
  // Main thread: the user or the system asks the program to end.
  void request_exit();

 private:
  Result<void> emit_script(std::string_view event, const std::string& payload_json);

  std::shared_ptr<MainThread> main_;
  AppConfig config_;
  CommandHandler handler_;
  mutable std::mutex mutex_;  // windows_ and the exit request
  std::vector<std::shared_ptr<NativeWindow>> windows_;
  std::optional<int> exit_code_;
  GMainLoop* loop_ = nullptr;
  EarlyEvents early_;  // main thread only
  std::string exit_event_;
  std::chrono::milliseconds exit_grace_{0};
  bool exit_requested_ = false;  // main thread
};

// Answers one page call exactly once, from any thread, however late; a call dropped
// unanswered is rejected. It keeps only the reply: the message's script value and context
// are WebKit's and may be gone once the handler has returned.
class BridgeResolver final : public Resolver {
 public:
  // A reply at least this long gives the memory it took back to the system once sent.
  static constexpr std::size_t kTrimAfterBytes = std::size_t{1} << 20;
  // Main thread only.
  // A long text in an answer is kept in `window` for its page (see KeptTexts).
  BridgeResolver(std::shared_ptr<MainThread> main, WebKitScriptMessageReply* reply, std::weak_ptr<NativeWindow> window);
  ~BridgeResolver() override;
  void resolve(std::string json_text) override { answer(true, std::move(json_text)); }
  void reject(std::string json_text) override { answer(false, std::move(json_text)); }
  void keep_long_text() override { keep_long_text_ = true; }
  // The call named a text no longer kept: the page sends it again whole.
  void ask_resend();

 private:
  void answer(bool ok, std::string json_text);
  // `in_parts`: a long envelope goes to the page in parts (see kPartedReplyMin).
  void send(std::function<std::string(NativeWindow*)> envelope, bool in_parts = false);
  std::shared_ptr<MainThread> main_;
  WebKitScriptMessageReply* reply_;  // our reference, handed to the answer
  std::weak_ptr<NativeWindow> window_;
  std::uint64_t page_;  // the window's page that called
  std::atomic<bool> keep_long_text_{false};
  std::atomic<bool> answered_{false};
};

}  // namespace tindrel::desktop::gtk
