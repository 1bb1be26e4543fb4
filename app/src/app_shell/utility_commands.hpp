#pragma once
// The shell's own commands: quitting, files, clipboard, developer tools, deep links.
#include <functional>
#include <string>

#include "app_shell/pending_deep_link.hpp"
#include "core/outcome.hpp"
#include "desktop/app.hpp"
#include "desktop/clipboard.hpp"

namespace tindrel::app_shell {
core::Outcome quit_app(desktop::AppHandle& app);
core::Outcome write_file(const std::string& path, const std::string& contents);

// The reply of read_clipboard for what the clipboard gave.
core::Outcome clipboard_text_reply(const desktop::Result<std::optional<std::string>>& read);
// Answers through `answer` once the clipboard has answered; `clipboard` may be absent.
void read_clipboard(desktop::Clipboard* clipboard, std::function<void(core::Outcome)> answer);
core::Outcome write_clipboard(desktop::Clipboard* clipboard, const std::string& text);

core::Outcome open_devtools(desktop::Window& window);
core::Outcome consume_pending_deep_link(PendingDeepLink& pending);
}  // namespace tindrel::app_shell
