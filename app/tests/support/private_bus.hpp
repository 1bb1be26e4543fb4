/*
 * Starts a dbus-daemon on a socket in a temporary directory and learns its address through a pipe.
 * The configuration is written first, then the daemon is spawned, and reading its address line
 * doubles as the wait until it listens. The object owns both the process and the directory, so
 * destroying it ends the bus.
 */
#pragma once
// A message bus of the test's own (dbus-daemon with a configuration that starts no services),
// so a fake desktop service can own its name there without meeting the real one.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "temp_dir.hpp"

extern char** environ;

namespace tindrel::testing {

class PrivateBus {
 public:
  // nullptr when dbus-daemon cannot be started.
  static std::unique_ptr<PrivateBus> start() {
    auto bus = std::unique_ptr<PrivateBus>(new PrivateBus);
    auto config = bus->dir_.path() / "bus.conf";
    spit(config,
         "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig><type>session</type><listen>unix:dir=" +
             bus->dir_.path().string() +
             "</listen><auth>EXTERNAL</auth>"
             "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    int fds[2];
    if (::pipe(fds) != 0) return nullptr;
    std::vector<std::string> args = {"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--nopidfile",
                                     "--print-address=" + std::to_string(fds[1])};
    // These pointers lead into the strings of args, which must stay unchanged until the spawn is
    // done.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child keeps only the write end, whose number it was given in --print-address.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A failed spawn may leave the pid unspecified, so it is set back to -1 for the checks below.
    if (posix_spawnp(&bus->pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) bus->pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char ch;
    while (bus->pid_ > 0 && ::read(fds[0], &ch, 1) == 1 && ch != '\n') bus->address_ += ch;
    ::close(fds[0]);
    // Dropping bus here also stops a daemon that started but printed no address.
    if (bus->pid_ <= 0 || bus->address_.empty()) return nullptr;
    return bus;
  }
  // The daemon is stopped and reaped before dir_ is removed with its socket. The check matters
  // because kill with -1 would signal every process it may reach.
  ~PrivateBus() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& address() const { return address_; }

 private:
  PrivateBus() = default;
  TempDir dir_;
  pid_t pid_ = -1;
  std::string address_;
};

}  // namespace tindrel::testing
