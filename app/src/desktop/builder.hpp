#pragma once
// Assembling and running the application: plugins, managed state, the setup step and the
// command handler, then the event loop on the main thread (implemented in desktop/gtk).
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/app.hpp"
#include "desktop/permissions/grant.hpp"

namespace tindrel::desktop {

struct WindowDefinition {
  std::string label;
  std::string url;  // entry page of the embedded files
  std::string title;
  double width = 800, height = 600;
  std::optional<double> min_width, min_height;
  bool center = false;
  bool resizable = true;
  bool transparent = false;
  Rgba background{255, 255, 255, 255};
  bool visible = true;
  bool decorations = true;
  bool always_on_top = false;
  bool shadow = true;
  bool skip_taskbar = false;
  bool focus = true;
  std::vector<std::string_view> icons_png;  // the window's icon in several sizes, PNG bytes
};

struct AppConfig {
  std::string identifier;
  std::string product_name;
  std::string version;
  std::string bundle_type;  // how the program was packaged, as the packaging step records it
  std::vector<WindowDefinition> windows;
  std::vector<std::string> deep_link_schemes;
  // Sent with every page; each serving adds its nonces and script hashes.
  std::string content_security_policy;
  // What the pages may call of the built-ins.
  PermissionGrant grant;
};

struct AppContext {
  AppConfig config;
  // The embedded front-end file table (desktop/embedded/file_table.hpp), served on the
  // app scheme; it lives as long as the program.
  std::span<const std::byte> web_table;
};

// A framework plugin: initialised in registration order when the application is built.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  virtual void init(AppHandle& app) = 0;
  // Once every plugin is initialised and the launch goes on (no plugin ended it), with the
  // display open: the place for work a launch that hands over must not do.
  virtual void start(AppHandle& app) { (void)app; }
};

struct RunOptions {
  bool automation = false;  // let WebDriver drive the view (--automation)
  // The window backends GDK may open ("x11", "wayland"); none: GDK chooses.
  std::optional<std::string> allowed_backends;
};

class AppBuilder {
 public:
  AppBuilder& plugin(std::unique_ptr<Plugin> p) {
    plugins.push_back(std::move(p));
    return *this;
  }
  template <class T>
  AppBuilder& manage(std::shared_ptr<T> value) {
    managed.push_back([value](StateRegistry& r) { r.manage<T>(value); });
    return *this;
  }
  AppBuilder& setup(std::function<Result<void>(const std::shared_ptr<AppHandle>&)> fn) {
    setup_step = std::move(fn);
    return *this;
  }
  AppBuilder& invoke_handler(CommandHandler fn) {
    handler = std::move(fn);
    return *this;
  }
  // When the user or the system asks the program to end (the last window's close button,
  // SIGTERM, SIGINT, SIGHUP at the session's end), a page that listens to `event` receives it
  // and ends the program itself once it has written what it holds. Without such a page, at a
  // second request, or after `grace`, the program ends at once.
  AppBuilder& exit_request_event(std::string event, std::chrono::milliseconds grace) {
    exit_event = std::move(event);
    exit_grace = grace;
    return *this;
  }

  std::vector<std::unique_ptr<Plugin>> plugins;
  std::vector<std::function<void(StateRegistry&)>> managed;
  std::function<Result<void>(const std::shared_ptr<AppHandle>&)> setup_step;
  CommandHandler handler;
  std::string exit_event;
  std::chrono::milliseconds exit_grace{0};
};

// Builds the application (plugins, windows hidden as defined, the setup step once) and runs
// the event loop until exit. Returns the exit code, or the failure of building or running.
Result<int> run(AppBuilder builder, AppContext context, RunOptions options);

}  // namespace tindrel::desktop
