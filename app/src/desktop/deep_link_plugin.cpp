/*
 * Picks the links of the registered schemes out of command lines, keeps the latest ones and passes
 * later ones to listeners. The plugin's init puts the shared DeepLinks into the managed state,
 * where other code can reach it. The mutex guards the current links and the listeners; the schemes
 * stay as constructed and are read without it.
 */
#include "desktop/deep_link_plugin.hpp"

#include "core/ascii.hpp"

namespace tindrel::desktop {
namespace {

class DeepLinkPlugin final : public Plugin {
 public:
  DeepLinkPlugin(std::vector<std::string> schemes, const std::vector<std::string>& launch_args)
      : links_(std::make_shared<DeepLinks>(std::move(schemes), launch_args)) {}
  std::string_view name() const override { return "deep-link"; }
  void init(AppHandle& app) override { app.state().manage(links_); }

 private:
  std::shared_ptr<DeepLinks> links_;
};

}  // namespace

DeepLinks::DeepLinks(std::vector<std::string> schemes, std::span<const std::string> launch_args)
    : schemes_(std::move(schemes)) {
  current_ = links_in(launch_args);
}

// A new listener isn't told of links that are already current, such as those of this launch;
// current() gives them.
void DeepLinks::on_open_url(Listener listener) {
  std::lock_guard lock(mutex_);
  listeners_.push_back(std::move(listener));
}

bool DeepLinks::is_registered_url(std::string_view text) const {
  auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  // URL schemes compare without regard to ASCII case.
  for (const auto& scheme : schemes_) {
    if (core::ascii_iequal(text.substr(0, colon), scheme)) return true;
  }
  return false;
}

std::vector<std::string> DeepLinks::links_in(std::span<const std::string> args) const {
  std::vector<std::string> urls;
  for (const auto& a : args) {
    if (is_registered_url(a)) urls.push_back(a);
  }
  return urls;
}

void DeepLinks::handle_cli_arguments(std::span<const std::string> args) {
  auto urls = links_in(args);
  if (urls.empty()) return;
  // Listeners are copied under the lock and called after its release, since one that calls
  // current() or on_open_url() would otherwise lock the same non-recursive mutex twice.
  std::vector<Listener> listeners;
  {
    std::lock_guard lock(mutex_);
    current_ = urls;
    listeners = listeners_;
  }
  for (const auto& l : listeners) l(urls);
}

std::vector<std::string> DeepLinks::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

std::unique_ptr<Plugin> deep_link_plugin(std::vector<std::string> schemes, std::vector<std::string> launch_args) {
  return std::make_unique<DeepLinkPlugin>(std::move(schemes), launch_args);
}

}  // namespace tindrel::desktop
