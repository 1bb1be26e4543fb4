/*
 * Starts the application and runs it until its event loop ends. `start_app` first prepares the
 * process: provider keys, logging and the fatal-signal trace. It then creates the state shared
 * with the plugins and the setup step, registers everything on the builder, and builds the
 * application context on a thread with a larger stack. The window backends are chosen last, just
 * before the loop starts. Startup errors that cannot be recovered from print to stderr and end the
 * process.
 */
#include "start_app.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_shell/distribution_channel.hpp"
#include "app_shell/fatal_signal.hpp"
#include "app_shell/pending_deep_link.hpp"
#include "app_shell/router.hpp"
#include "app_shell/running_copy_warning.hpp"
#include "app_shell/setup.hpp"
#include "build_context.hpp"
#include "core/log.hpp"
#include "credentials/environment_keys.hpp"
#include "desktop/builder.hpp"
#include "hotkeys/conflicts.hpp"
#include "platform/package_identity.hpp"
#include "platform/session.hpp"
#include "plugins.hpp"
#include "settings/store.hpp"

namespace tindrel::app_shell {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

spdlog::logger& log() { return core::log::target("tindrel_app_lib::shell"); }

// `_Exit` runs no destructors or exit handlers and need not flush stdio, hence the explicit flush.
[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

// The optional lets the job exist before the thread has a context to put in it.
struct ContextJob {
  std::optional<desktop::AppContext> context;
};

// No exception may leave a thread's start function, so all are caught here. Each failure ends the
// process, which means a normal return implies that `job->context` is set.
void* build_context_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    auto context = context::build_app_context();
    if (!context) {
      std::fprintf(stderr, "The generated application context failed during creation: %s\n", context.error().c_str());
      std::fflush(stderr);
      std::_Exit(101);
    }
    job->context = std::move(*context);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "The generated application context failed during creation: %s\n", e.what());
    std::fflush(stderr);
    std::_Exit(101);
  } catch (...) {
    std::fprintf(stderr, "The generated application context failed during creation\n");
    std::fflush(stderr);
    std::_Exit(101);
  }
  return nullptr;
}

desktop::AppContext build_context_on_own_thread() {
  // The job lives on this stack frame; the join below keeps it alive for as long as the thread
  // uses it.
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, build_context_thread, &job);
  pthread_attr_destroy(&attr);
  // `pthread_create` returns its error code instead of setting errno, so the text comes from `rc`.
  if (rc != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  // Linux limits a thread name to 16 bytes with the terminating null; this one takes 12.
  pthread_setname_np(thread, "app-context");
  pthread_join(thread, nullptr);
  return std::move(*job.context);
}

// In a Wayland session the window goes through XWayland unless the settings ask for the native
// backend; GDK must hear it before it opens a display.
std::optional<std::string> window_backends() {
  const auto facts = platform::session_facts_from_environment();
  if (!platform::is_wayland_session(facts)) return std::nullopt;
  auto settings = settings::load_settings();
  if (!settings) log().warn("Window backend chosen without the settings: {}", settings.error());
  // Settings that fail to load count as not asking for native Wayland, so startup goes on after
  // the warning.
  const bool native = settings && settings->ui.useNativeWayland;
  auto allowed = platform::gdk_backends_to_allow(facts, native);
  if (!allowed) log().info("Window backend left to GDK_BACKEND={}", facts.gdk_backend.value_or(""));
  return allowed;
}

}  // namespace

int start_app(int argc, char** argv) {
  // Before any thread or child process exists: the web view's processes must not inherit keys.
  credentials::keep_provider_keys_from_environment();
  core::log::install();
  install_fatal_signal_trace(STDERR_FILENO);

  auto conflicts = std::make_shared<hotkeys::ConflictList>();

  std::vector<std::string> args(argv, argv + argc);
  auto pending = std::make_shared<PendingDeepLink>();
  // No lock is taken because nothing else holds `pending` yet; it is shared only through `manage`
  // below.
  pending->url = find_cold_launch_deep_link(args);
  if (pending->url) log().info("Cold-launch deep link captured from argv: {}", *pending->url);

  auto channel = channel_from_package_status(platform::current_package_full_name_status());
  set_distribution_channel(channel);
  log().info("Distribution channel: {}", debug_text(channel));

  warn_about_other_instance();

  desktop::AppBuilder builder;
  // The plugins get a copy of the arguments, since the originals are still searched for
  // `--automation` further down.
  for (auto& plugin : framework_plugins(args)) builder.plugin(std::move(plugin));
  builder.manage(conflicts);
  builder.manage(std::make_shared<DistributionChannel>(channel));
  builder.manage(pending);
  // The closure keeps its own share of the conflict list, the same object that is managed above.
  builder.setup([conflicts](const std::shared_ptr<desktop::AppHandle>& app) { return setup_app(app, conflicts); });
  builder.invoke_handler(dispatch_command);
  // The page writes a settings change still waiting for its auto-save, then quits.
  builder.exit_request_event("exit-requested", std::chrono::seconds(5));

  auto context = build_context_on_own_thread();

  desktop::RunOptions options;
  for (const auto& a : args) {
    if (a == "--automation") options.automation = true;
  }
  // This has to come before `run`, because the choice of backend must be known before a display is
  // opened.
  options.allowed_backends = window_backends();
  auto result = desktop::run(std::move(builder), std::move(context), options);
  if (!result) fatal("error while running tindrel application: " + result.error());
  // On success the result holds the exit code for the process.
  return *result;
}

}  // namespace tindrel::app_shell
