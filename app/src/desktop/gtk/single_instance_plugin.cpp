// The single-instance plugin over GLib: the listening socket and each connection are watched
// from the main loop, read without blocking, and dropped when they stall.
#include "desktop/single_instance_plugin.hpp"

#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "core/log.hpp"
#include "desktop/gtk/native_app.hpp"
#include "platform/instance_endpoint.hpp"

namespace tindrel::desktop {
namespace {

spdlog::logger& log() { return core::log::target("tindrel_app_lib::desktop::single_instance"); }

// Limits the whole exchange, counted from acceptance; incoming bytes do not restart it.
constexpr guint kConnectionTimeoutMs = 5000;

class SingleInstancePlugin;

// Allocated when a connection is accepted and freed only in drop(). An id of 0 in `watch` or
// `timer` means there is no source to remove.
struct Connection {
  SingleInstancePlugin* owner;
  platform::OwnedFd fd;
  platform::LaunchDecoder decoder;
  guint watch = 0;
  guint timer = 0;
};

class SingleInstancePlugin final : public Plugin {
 public:
  SingleInstancePlugin(std::vector<std::string> args, SecondInstanceCallback callback)
      : args_(std::move(args)), callback_(std::move(callback)) {}
  // Each drop() erases its entry, which ends the loop. The sources hold raw pointers to this
  // object and its connections, so they must be gone before the members are destroyed.
  ~SingleInstancePlugin() override {
    while (!connections_.empty()) drop(connections_.back());
    if (listen_watch_ != 0) g_source_remove(listen_watch_);
  }

  std::string_view name() const override { return "single-instance"; }

  // Has three outcomes: the claim fails and the app runs without a listener, another instance
  // takes the launch and this one exits, or this one becomes the listener. Only the last sets
  // `listen_watch_`.
  void init(AppHandle& app) override {
    app_ = &app;
    auto* native = dynamic_cast<gtk::NativeApp*>(&app);
    // The identifier decides which launches find each other; without a native app or a configured
    // identifier, a fixed name is used.
    std::string id = native && !native->config().identifier.empty() ? native->config().identifier : "tindrel-app";
    auto claim = platform::claim_endpoint(platform::current_endpoint_address(id));
    if (!claim) {
      log().warn("Single instance unavailable, this launch runs on its own: {}", claim.error());
      return;
    }
    if (auto* running = std::get_if<platform::RunningInstance>(&*claim)) {
      auto handed = platform::hand_over(*running, {args_, platform::current_working_directory()});
      if (!handed) {
        log().error("Could not hand this launch over to the running instance: {}", handed.error());
        app.exit(1);
        return;
      }
      log().info("Launch handed over to the running instance; exiting");
      app.exit(0);
      return;
    }
    listener_ = std::move(std::get<std::unique_ptr<platform::InstanceListener>>(*claim));
    listen_watch_ = g_unix_fd_add(listener_->fd(), G_IO_IN, on_listener_ready, this);
  }

 private:
  static gboolean on_listener_ready(gint, GIOCondition, gpointer data) {
    auto* self = static_cast<SingleInstancePlugin*>(data);
    // Takes every connection that is ready, since one wake-up may stand for several launches.
    while (auto fd = self->listener_->accept_same_user()) {
      // Both ids start at 0 because the sources need the pointer first; they are filled in right
      // after.
      auto* c = new Connection{self, std::move(fd), {}, 0, 0};
      // Hang-ups and errors wake the same handler, where recv() reports them and the connection is
      // dropped.
      c->watch = g_unix_fd_add(c->fd.get(), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_readable, c);
      c->timer = g_timeout_add(kConnectionTimeoutMs, on_stalled, c);
      self->connections_.push_back(c);
    }
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_readable(gint, GIOCondition, gpointer data) {
    auto* c = static_cast<Connection*>(data);
    char buf[65536];
    for (;;) {
      ssize_t n = ::recv(c->fd.get(), buf, sizeof buf, 0);
      if (n > 0) {
        auto state = c->decoder.feed(std::string_view(buf, static_cast<std::size_t>(n)));
        if (state == platform::LaunchDecoder::State::NeedMore) continue;
        // A state other than NeedMore or Done also ends the connection, but without running the
        // callback.
        if (state == platform::LaunchDecoder::State::Done) c->owner->deliver(*c);
        c->watch = 0;
        // Frees `c`, so nothing may touch it afterwards.
        c->owner->drop(c);
        return G_SOURCE_REMOVE;
      }
      if (n < 0 && errno == EINTR) continue;
      // Nothing more to read for now: the decoder keeps the partial message and the watch stays
      // for the next bytes.
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
      c->watch = 0;
      c->owner->drop(c);  // closed before the whole message, or failed
      return G_SOURCE_REMOVE;
    }
  }

  static gboolean on_stalled(gpointer data) {
    auto* c = static_cast<Connection*>(data);
    c->timer = 0;
    log().warn("Dropped a second launch that did not send its command line in time");
    c->owner->drop(c);
    return G_SOURCE_REMOVE;
  }

  void deliver(Connection& c) {
    // The acceptance first: the new process may exit while the callback runs. One that left
    // before it has reported its failure (this copy was not answering): its launch is not run.
    if (!platform::accept_launch(c.fd.get())) {
      log().warn("Dropped a second launch that left before its acceptance");
      return;
    }
    auto message = c.decoder.message();
    // `app_` is set at the start of init(), before any source that leads here exists. The
    // arguments and directory are moved out, as the connection is dropped right after.
    if (callback_) callback_(*app_, std::move(message.args), std::move(message.cwd));
  }

  // The one place where a connection ends, whether delivered, failed, stalled or cut off by the
  // destructor.
  void drop(Connection* c) {
    std::erase(connections_, c);
    // A source that called this has set its id to 0 and removes itself by its return value.
    if (c->watch != 0) g_source_remove(c->watch);
    if (c->timer != 0) g_source_remove(c->timer);
    delete c;
  }

  std::vector<std::string> args_;
  SecondInstanceCallback callback_;
  AppHandle* app_ = nullptr;
  std::unique_ptr<platform::InstanceListener> listener_;
  guint listen_watch_ = 0;
  // Owning pointers: an entry is added on acceptance and leaves through drop().
  std::vector<Connection*> connections_;
};

}  // namespace

std::unique_ptr<Plugin> single_instance_plugin(std::vector<std::string> args, SecondInstanceCallback callback) {
  return std::make_unique<SingleInstancePlugin>(std::move(args), std::move(callback));
}

}  // namespace tindrel::desktop
