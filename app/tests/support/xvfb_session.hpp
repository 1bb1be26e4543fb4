/*
 * Runs an X server and, on request, a window manager and a compositor as child processes. The
 * server reports its display number through a pipe, and only then is DISPLAY set and are the
 * clients spawned, since they find the server through that variable. Each client is polled over a
 * short-lived X connection until it has announced itself. The session owns the processes, so any
 * early return from start stops those already running.
 */
#pragma once
// A private X server (Xvfb on a display it picks itself), optionally with openbox as the
// window manager, for tests of the X11 layer. $DISPLAY points at it while it runs.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tindrel::testing {

// Starts a program found on PATH with its output discarded and returns its pid, or -1 on failure.
// The caller has to stop and reap it.
inline pid_t spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The cast only fits the signature; posix_spawnp does not write to the arguments.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

class XvfbSession {
 public:
  // nullopt when Xvfb (or openbox, or xcompmgr, when asked for) cannot be started.
  // `screen`: Xvfb's WIDTHxHEIGHTxDEPTH; `compositor`: xcompmgr on top of the window manager;
  // `server_options`: more of Xvfb's options.
  static std::unique_ptr<XvfbSession> start(bool window_manager, const std::string& screen = "1920x1080x24",
                                            bool compositor = false,
                                            const std::vector<std::string>& server_options = {}) {
    auto s = std::unique_ptr<XvfbSession>(new XvfbSession);
    int fds[2];
    if (pipe(fds) != 0) return nullptr;
    // With -displayfd the server picks a free display and writes its number to the pipe once it is
    // ready. -noreset keeps it from resetting when its last client leaves, as the polling
    // connections below do.
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                                     "tcp",  "-noreset"};
    args.insert(args.end(), server_options.begin(), server_options.end());
    s->xvfb_ = spawn(args);
    // Without this the read below would never see the end of the pipe if the server died before
    // writing.
    close(fds[1]);
    if (s->xvfb_ < 0) {
      close(fds[0]);
      return nullptr;
    }
    std::string number;
    char ch;
    while (read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
    close(fds[0]);
    if (number.empty()) return nullptr;
    // A reported 99 becomes the display name ":99".
    s->display_ = ":" + number;
    ::setenv("DISPLAY", s->display_.c_str(), 1);
    if (window_manager) {
      s->wm_ = spawn({"openbox", "--sm-disable"});
      if (s->wm_ < 0 || !s->wait_for_window_manager()) return nullptr;
    }
    if (compositor) {
      s->compositor_ = spawn({"xcompmgr"});
      // The S0 suffix stands for screen 0, the one configured above.
      if (s->compositor_ < 0 || !s->wait_for_owner("_NET_WM_CM_S0")) return nullptr;
    }
    return s;
  }
  // Clients go before the server they are connected to. Pids still at -1 are skipped, because kill
  // would take that as every process it may signal.
  ~XvfbSession() {
    for (pid_t p : {compositor_, wm_, xvfb_}) {
      if (p > 0) {
        kill(p, SIGTERM);
        waitpid(p, nullptr, 0);
      }
    }
  }
  const std::string& display() const { return display_; }

 private:
  XvfbSession() = default;
  // True once the root window carries the property with which a window manager following the EWMH
  // standard announces itself.
  bool wait_for_window_manager() {
    xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
    bool found = false;
    const std::string name = "_NET_SUPPORTING_WM_CHECK";
    auto* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
                                    nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    for (int i = 0; i < 4800 && a && !found; ++i) {  // two minutes: only a hang ends it
      auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, root, a->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
      // A window id is 32 bits, so a set property is 4 bytes long and a missing one 0.
      found = r && xcb_get_property_value_length(r) == 4;
      // xcb hands over replies as malloc'ed memory, and freeing a null one is harmless.
      std::free(r);
      if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    std::free(a);
    xcb_disconnect(c);
    return found;
  }
  // A selection owner, as a compositing manager announces itself.
  bool wait_for_owner(const std::string& selection) {
    xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
    auto* a = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(selection.size()), selection.c_str()), nullptr);
    bool found = false;
    for (int i = 0; i < 4800 && a && !found; ++i) {
      auto* r = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, a->atom), nullptr);
      // An unowned selection still gets a reply, with XCB_NONE as its owner, so both parts are
      // checked.
      found = r && r->owner != XCB_NONE;
      std::free(r);
      if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    std::free(a);
    xcb_disconnect(c);
    return found;
  }
  pid_t xvfb_ = -1, wm_ = -1, compositor_ = -1;
  std::string display_;
};

}  // namespace tindrel::testing
