#pragma once
// The shell's own commands: quitting, files, clipboard, developer tools, deep links.
#include <string>

#include "core/outcome.hpp"
#include "desktop/app.hpp"
#include "shell/deep_link.hpp"

namespace tindrel::shell {
core::Outcome quit_app(desktop::AppHandle& app);
core::Outcome write_file(const std::string& path, const std::string& contents);
core::Outcome read_clipboard();
core::Outcome write_clipboard(const std::string& text);
core::Outcome open_devtools(desktop::Window& window);
core::Outcome consume_pending_deep_link(PendingDeepLink& pending);
}  // namespace tindrel::shell
