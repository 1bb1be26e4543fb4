/*
 * Carries out the shell's small commands and wraps each result as a reply for the caller.
 */
#include "shell/utility_commands.hpp"

namespace tindrel::shell {

core::Outcome quit_app(desktop::AppHandle& app) {
  app.exit(0);
  return core::reply_null();
}

core::Outcome write_file(const std::string&, const std::string&) { return core::not_available("write_file"); }
core::Outcome read_clipboard() { return core::not_available("read_clipboard"); }
core::Outcome write_clipboard(const std::string&) { return core::not_available("write_clipboard"); }

core::Outcome open_devtools(desktop::Window& window) {
  window.open_devtools();
  return core::reply_null();
}

// Reading and clearing happen under one lock, so a link is handed out once even to concurrent
// callers; later calls get null until another is stored.
core::Outcome consume_pending_deep_link(PendingDeepLink& pending) {
  std::lock_guard lock(pending.mutex);
  auto url = std::exchange(pending.url, std::nullopt);
  return url ? core::reply_text(*url) : core::reply_null();
}

}  // namespace tindrel::shell
