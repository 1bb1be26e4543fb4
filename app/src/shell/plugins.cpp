#include "shell/plugins.hpp"

#include <string>

namespace tindrel::shell {
namespace {

// Placeholder for a plugin whose services arrive with its own feature; it keeps the order.
class NamedPlugin final : public desktop::Plugin {
 public:
  explicit NamedPlugin(std::string_view name) : name_(name) {}
  std::string_view name() const override { return name_; }
  void init(desktop::AppHandle&) override {}

 private:
  std::string_view name_;
};

}  // namespace

std::vector<std::unique_ptr<desktop::Plugin>> framework_plugins() {
  std::vector<std::unique_ptr<desktop::Plugin>> out;
  for (auto name : {"opener", "global-shortcut", "dialog", "single-instance", "deep-link"}) {
    out.push_back(std::make_unique<NamedPlugin>(name));
  }
  return out;
}

}  // namespace tindrel::shell
