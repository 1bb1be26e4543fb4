// The system credential store must never hold a key operation hostage: against a keyring
// daemon that owns its bus name but never answers, each call gives up at its deadline.
#include "credentials/resting_secret_store.hpp"
#include "credentials/secret_store.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tindrel::credentials {
namespace {

class HungKeyring : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "dbus-daemon is not installed";
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    bus_pid_ = ::fork();
    ASSERT_GE(bus_pid_, 0);
    if (bus_pid_ == 0) {
      ::close(out[0]);
      std::string fd = std::to_string(out[1]);
      ::execl("/usr/bin/dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile",
              ("--print-address=" + fd).c_str(), nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    std::string address;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') address += c;
    ::close(out[0]);
    ASSERT_FALSE(address.empty());

    // The "daemon": takes the Secret Service name, then stops without ever answering.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    owner_pid_ = ::fork();
    ASSERT_GE(owner_pid_, 0);
    if (owner_pid_ == 0) {
      ::close(ready[0]);
      GError* error = nullptr;
      GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
          address.c_str(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &error);
      if (!bus) ::_exit(1);
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.secrets", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
      if (!reply) ::_exit(2);
      (void)!::write(ready[1], "k", 1);
      ::raise(SIGSTOP);
      ::_exit(0);
    }
    ::close(ready[1]);
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }

  void TearDown() override {
    for (pid_t pid : {owner_pid_, bus_pid_}) {
      if (pid <= 0) continue;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  pid_t bus_pid_ = -1;
  pid_t owner_pid_ = -1;
};

TEST_F(HungKeyring, EveryCallIsCancelledAtItsDeadlineAndTheStoreThenRests) {
  auto store = make_system_secret_store(300);
  // Cancellation, not the bus's own 25 s time-out, ends each call.
  const std::string cancelled(kStoreTimedOut);
  auto got = store->get("claude_api_key");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), cancelled);
  auto set = store->set("claude_api_key", "v");
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error(), cancelled);
  auto removed = store->remove("claude_api_key");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(), cancelled);

  // Once it has timed out, the store is left alone: the next calls fail at once with their own
  // message instead of waiting out the deadline again, and the storage status says why.
  RestingSecretStore resting(make_system_secret_store(300), std::chrono::seconds(300));
  auto first = resting.get("claude_api_key");
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), kStoreTimedOut);
  for (int i = 0; i < 3; ++i) {
    auto again = resting.set("claude_api_key", "v");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), kStoreResting);
  }
  EXPECT_EQ(resting.unavailable_reason(), "did not answer in time");
}

}  // namespace
}  // namespace tindrel::credentials
