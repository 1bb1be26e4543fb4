#pragma once
// The deep-link plugin: knows the URL schemes the application registered and tells its
// listeners of every such URL handed to it (from a later launch's command line).
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/builder.hpp"

namespace tindrel::desktop {

class DeepLinks {
 public:
  // `launch_args`: this launch's command line; its links are the current ones until a later
  // launch hands over others.
  explicit DeepLinks(std::vector<std::string> schemes, std::span<const std::string> launch_args = {});
  using Listener = std::function<void(const std::vector<std::string>& urls)>;
  void on_open_url(Listener listener);
  // Keeps the arguments that are URLs of a registered scheme, in order, as the current links
  // and tells the listeners; arguments without one change nothing.
  void handle_cli_arguments(std::span<const std::string> args);
  // The links of the latest launch that brought any; empty when none did.
  std::vector<std::string> current() const;

 private:
  bool is_registered_url(std::string_view text) const;
  std::vector<std::string> links_in(std::span<const std::string> args) const;
  std::vector<std::string> schemes_;
  mutable std::mutex mutex_;
  std::vector<std::string> current_;
  std::vector<Listener> listeners_;
};

// Registers a DeepLinks for `schemes` and this launch's command line as managed state when
// initialised.
std::unique_ptr<Plugin> deep_link_plugin(std::vector<std::string> schemes, std::vector<std::string> launch_args = {});

}  // namespace tindrel::desktop
