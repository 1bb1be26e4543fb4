/*
 * Builds the framework's plugin list, whose order is the order of initialisation. Three named
 * placeholders come first, then the single-instance plugin, which gets the start arguments and
 * hands a second start to `on_second_instance`, and last the deep-link plugin.
 */
#include "shell/plugins.hpp"

#include <string>

#include "desktop/deep_links.hpp"
#include "desktop/single_instance.hpp"
#include "shell/deep_link.hpp"

namespace tindrel::shell {
namespace {

// Placeholder for a plugin whose services arrive with its own feature; it keeps the order.
class NamedPlugin final : public desktop::Plugin {
 public:
  // The view is kept without copying the text, so the name must outlive the plugin; the string
  // literals passed below do.
  explicit NamedPlugin(std::string_view name) : name_(name) {}
  std::string_view name() const override { return name_; }
  void init(desktop::AppHandle&) override {}

 private:
  std::string_view name_;
};

}  // namespace

std::vector<std::unique_ptr<desktop::Plugin>> framework_plugins(std::vector<std::string> args) {
  std::vector<std::unique_ptr<desktop::Plugin>> out;
  for (auto name : {"opener", "global-shortcut", "dialog"}) out.push_back(std::make_unique<NamedPlugin>(name));
  out.push_back(desktop::single_instance_plugin(
      std::move(args), [](desktop::AppHandle& app, std::vector<std::string> argv, std::string cwd) {
        on_second_instance(app, argv, cwd);
      }));
  out.push_back(desktop::deep_link_plugin({std::string(kDeepLinkScheme)}));
  return out;
}

}  // namespace tindrel::shell
