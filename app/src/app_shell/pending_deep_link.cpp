/*
 * Picks deep links out of command-line arguments and, for a second launch, hands the arguments to
 * the plugin before the page hears of the first link.
 */
#include "app_shell/pending_deep_link.hpp"

#include "desktop/deep_link_plugin.hpp"

namespace tindrel::app_shell {

std::optional<std::string> find_cold_launch_deep_link(std::span<const std::string> argv) {
  for (const auto& arg : argv) {
    if (arg.starts_with(kDeepLinkPrefix)) return arg;
  }
  return std::nullopt;
}

void on_second_instance(desktop::AppHandle& app, const std::vector<std::string>& args, const std::string&) {
  if (auto links = app.state().get<desktop::DeepLinks>()) links->handle_cli_arguments(args);
  if (auto url = find_cold_launch_deep_link(args)) {
    // Nothing to report when no page listens yet.
    (void)app.emit("deep-link-received", nlohmann::json(*url));
  }
}

}  // namespace tindrel::app_shell
