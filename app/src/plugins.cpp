#include "plugins.hpp"

#include <string>

#include "app_shell/pending_deep_link.hpp"
#include "core/log.hpp"
#include "desktop/deep_link_plugin.hpp"
#include "desktop/single_instance_plugin.hpp"
#include "platform/portal/shortcuts.hpp"
#include "platform/session.hpp"
#include "platform/x11/shortcuts.hpp"

namespace tindrel::app_shell {
namespace {

spdlog::logger& log() { return core::log::target("tindrel_app_lib::shell"); }

// System-wide shortcuts: in a Wayland session through the desktop portal where it offers them,
// else on X11, served from the event loop (in a Wayland session the X server passes keys only
// while the overlay has the focus). Without either the facility is not managed and every
// registration is refused. The display is opened only by a launch that goes on: one that
// hands over to the running instance needs none.
class GlobalShortcutPlugin final : public desktop::Plugin {
 public:
  std::string_view name() const override { return "global-shortcut"; }
  void init(desktop::AppHandle&) override {}
  void start(desktop::AppHandle& app) override {
    bool wayland = platform::is_wayland_session(platform::session_facts_from_environment());
    if (wayland) {
      auto portal = platform::PortalShortcuts::connect();
      if (portal) {
        log().info("Global shortcuts go through the desktop portal");
        app.state().manage<platform::GlobalShortcuts>(*portal);
        return;
      }
      log().warn(
          "Global shortcuts fall back to the X server, which passes keys only while the overlay has the focus: {}",
          portal.error());
    }
    auto shortcuts = platform::X11Shortcuts::connect(nullptr, !wayland);
    if (!shortcuts) {
      log().error("Global shortcuts are unavailable: {}", shortcuts.error());
      return;
    }
    std::weak_ptr<platform::X11Shortcuts> weak = *shortcuts;
    for (int fd : (*shortcuts)->fds()) {
      auto watched = app.watch_readable(fd, [weak] {
        auto s = weak.lock();
        if (!s) return false;
        if (s->dispatch()) return true;
        log().error("Global shortcuts stopped: the connection to the display was lost");
        return false;
      });
      if (!watched) {
        log().error("Global shortcuts are unavailable: {}", watched.error());
        return;
      }
    }
    app.state().manage<platform::GlobalShortcuts>(*shortcuts);
  }
};

}  // namespace

std::vector<std::unique_ptr<desktop::Plugin>> framework_plugins(std::vector<std::string> args) {
  std::vector<std::unique_ptr<desktop::Plugin>> out;
  out.push_back(std::make_unique<GlobalShortcutPlugin>());
  out.push_back(desktop::single_instance_plugin(args, [](desktop::AppHandle& app, std::vector<std::string> argv,
                                                         std::string cwd) { on_second_instance(app, argv, cwd); }));
  out.push_back(desktop::deep_link_plugin({std::string(kDeepLinkScheme)}, std::move(args)));
  return out;
}

}  // namespace tindrel::app_shell
