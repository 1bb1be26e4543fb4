/*
 * Small commands the page can call: quitting, guarded file writes, clipboard access and taking the
 * waiting deep link. Each gives its result as an Outcome, directly or, for a clipboard read,
 * through a callback that may run after the function has returned.
 */
#include "app_shell/utility_commands.hpp"

#include "app_shell/write_file.hpp"
#include "core/log.hpp"
#include "core/unicode_space.hpp"

namespace tindrel::app_shell {
namespace {
spdlog::logger& log() { return core::log::target("tindrel_app_lib::shell"); }
constexpr const char* kNoClipboard = "no clipboard is available in this session";
}  // namespace

core::Outcome quit_app(desktop::AppHandle& app) {
  app.exit(0);
  return core::reply_null();
}

core::Outcome write_file(const std::string& path, const std::string& contents) {
  return write_file_guarded(path, contents, guards_from_environment());
}

// Three cases count as failure: the read itself failed, it succeeded without text, or the text is
// only white space.
core::Outcome clipboard_text_reply(const desktop::Result<std::optional<std::string>>& read) {
  if (!read) return core::fail("Failed to read clipboard: " + read.error());
  if (!*read) return core::fail("Clipboard has no text content (may contain an image or be empty)");
  if (core::trim_unicode_space(**read).empty())
    return core::fail("Clipboard contains no text (may have image or other content)");
  // Trimming served only the emptiness test; the reply keeps the surrounding spaces, so " a "
  // comes back whole.
  return core::reply_text(**read);
}

// With no clipboard the answer is given before this returns; otherwise the read's callback gives
// it.
void read_clipboard(desktop::Clipboard* clipboard, std::function<void(core::Outcome)> answer) {
  if (!clipboard) {
    answer(clipboard_text_reply(std::unexpected(std::string(kNoClipboard))));
    return;
  }
  // The callback must own the answer function, because this call's parameters are gone if the read
  // completes later.
  clipboard->read_text([answer = std::move(answer)](desktop::Result<std::optional<std::string>> read) {
    answer(clipboard_text_reply(read));
  });
}

core::Outcome write_clipboard(desktop::Clipboard* clipboard, const std::string& text) {
  if (!clipboard) return core::fail(std::string("Failed to write clipboard text: ") + kNoClipboard);
  if (auto written = clipboard->write_text(text); !written) {
    return core::fail("Failed to write clipboard text: " + written.error());
  }
  return core::reply_null();
}

// Accepted and ignored: the page's developer tools stay closed.
core::Outcome open_devtools(desktop::Window&) { return core::reply_null(); }

core::Outcome consume_pending_deep_link(PendingDeepLink& pending) {
  // The link is taken and cleared under one lock, so two calls cannot both get it; a repeat call
  // replies null. Logging and the reply wait until the lock is released.
  std::optional<std::string> url;
  {
    std::lock_guard lock(pending.mutex);
    url = std::exchange(pending.url, std::nullopt);
  }
  if (!url) return core::reply_null();
  log().info("Pending deep link consumed by frontend");
  return core::reply_text(*url);
}

}  // namespace tindrel::app_shell
