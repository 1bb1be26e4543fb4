// One running copy per user: the endpoint, the hand-over of a later launch, and what the
// running copy does with it.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app_shell/pending_deep_link.hpp"
#include "desktop/deep_link_plugin.hpp"
#include "platform/instance_endpoint.hpp"
#include "support/fake_app.hpp"
#include "support/temp_dir.hpp"

namespace tindrel {
namespace {
using namespace platform;
using Decoded = LaunchDecoder::State;

// Trailing slashes are dropped before the name is added, and the root folder yields one slash, not
// two. An unset, empty or relative folder leaves both paths empty. The abstract name is filled in
// every time, whether or not there is a socket path.
TEST(EndpointAddress, RuntimeFolderOrAbstractName) {
  struct Case {
    std::optional<std::string> runtime;
    std::string socket;
  } cases[] = {
      {"/run/user/1000", "/run/user/1000/com.x.app.instance"},
      {"/run/user/1000//", "/run/user/1000/com.x.app.instance"},
      {"/", "/com.x.app.instance"},
      {std::nullopt, ""},
      {"", ""},
      {"relative/dir", ""},  // not a usable runtime folder
  };
  for (const auto& c : cases) {
    auto a = endpoint_address("com.x.app", c.runtime, 1000);
    EXPECT_EQ(a.socket_path, c.socket) << c.runtime.value_or("(unset)");
    EXPECT_EQ(a.lock_path, c.socket.empty() ? "" : c.socket + ".lock");
    EXPECT_EQ(a.abstract_name, "com.x.app.instance.1000");
  }
}

TEST(EndpointAddress, AnUnusableRuntimeFolderFallsBackToTheAbstractName) {
  testing::TempDir dir;
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied at once, because setenv may invalidate the pointer that getenv returned.
  std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;
  struct Case {
    std::string runtime;
    // Whether a socket path is expected. The second folder is absolute but does not exist, so
    // current_endpoint_address has to look at the disk and not just at the form of the path.
    bool socket_file;
  } cases[] = {{dir.path().string(), true}, {(dir.path() / "missing").string(), false}};
  for (const auto& c : cases) {
    ::setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
    auto a = current_endpoint_address("com.x.app");
    EXPECT_EQ(!a.socket_path.empty(), c.socket_file) << c.runtime;
    EXPECT_EQ(a.abstract_name, fmt::format("com.x.app.instance.{}", ::geteuid()));
  }
  // The variable belongs to the whole process. It is put back, or removed if it was not set, so
  // that later tests see what they would have seen.
  if (restore) {
    ::setenv("XDG_RUNTIME_DIR", restore->c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

TEST(LaunchMessage, RoundTripsAnyBytesInAnyPieces) {
  // The awkward arguments are an empty one, one with a zero byte inside and one that is not valid
  // UTF-8. The explicit length of 8 is 3 + 1 + 4; without it the string would end at the zero
  // byte.
  LaunchMessage m{
      {"/usr/bin/tindrel_app", "", "tindrel://x?a=1&b=2", std::string("nul\0byte", 8), "caf\xe9", "with space"},
      "/home/u/dir with space"};
  std::string bytes = encode_launch(m);
  // A stream socket may deliver a message in pieces of any size. Size 1 puts a break between all
  // bytes, 3 and 7 fall across the fields, and the last is the whole message in one go.
  for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(7), bytes.size()}) {
    LaunchDecoder d;
    Decoded state = Decoded::NeedMore;
    for (std::size_t i = 0; i < bytes.size(); i += piece) {
      // Checked before each piece, so a decoder that finishes with bytes still to come fails here.
      // The last piece may be shorter, as substr stops at the end.
      ASSERT_EQ(state, Decoded::NeedMore) << "done early at " << i;
      state = d.feed(std::string_view(bytes).substr(i, piece));
    }
    ASSERT_EQ(state, Decoded::Done) << piece;
    EXPECT_EQ(d.message(), m);
  }
  LaunchDecoder empty;
  // No arguments and an empty folder still make a complete message, not a wait for more.
  EXPECT_EQ(empty.feed(encode_launch({})), Decoded::Done);
  EXPECT_EQ(empty.message(), LaunchMessage{});
}

TEST(LaunchMessage, MalformedInputIsRefused) {
  std::string good = encode_launch({{"a", "b"}, "/"});
  // Overwrites the body length, four bytes at offset 5. The body starts at offset 9, after the
  // five bytes in front and the length itself.
  auto with_length = [&](std::uint32_t n) {
    std::string s = good;
    std::memcpy(s.data() + 5, &n, 4);  // little-endian host
    return s;
  };
  std::string extra_in_body = good;
  extra_in_body.insert(good.size(), "z");
  // The length is raised by one to match the added "z", so the outer frame is consistent. What has
  // to be noticed is a byte left over once the body's contents are read.
  std::uint32_t body = static_cast<std::uint32_t>(good.size() - 9 + 1);
  std::memcpy(extra_in_body.data() + 5, &body, 4);
  // A wrong start is refused as soon as it is seen: "TDR" may still become a message, but "TDRX"
  // cannot. A length over the limit is refused from the header alone, without waiting for a body
  // that large.
  struct Case {
    std::string bytes;
    Decoded expected;
  } cases[] = {
      {"GET / HTTP/1.1\r\n", Decoded::Invalid},
      {"TDR", Decoded::NeedMore},
      {"TDRX", Decoded::Invalid},
      {good.substr(0, good.size() - 1), Decoded::NeedMore},
      {with_length(static_cast<std::uint32_t>(kMaxLaunchBytes + 1)), Decoded::Invalid},
      {with_length(3), Decoded::Invalid},  // shorter than what it claims to hold
      {extra_in_body, Decoded::Invalid},
  };
  for (const auto& c : cases) {
    LaunchDecoder d;
    EXPECT_EQ(d.feed(c.bytes), c.expected) << c.bytes;
  }
}

// Accepts one launch on `listener` and confirms it, as the running copy does; the waits only
// end a hang.
std::optional<LaunchMessage> serve_one(InstanceListener& listener, bool confirm = true) {
  // Waits for the connection first, so a launch that never comes ends in an empty result after two
  // minutes, not in a hung test.
  pollfd p{listener.fd(), POLLIN, 0};
  if (::poll(&p, 1, 120'000) != 1) return std::nullopt;
  OwnedFd fd = listener.accept_same_user();
  if (!fd) return std::nullopt;
  LaunchDecoder d;
  char buf[4096];
  // One recv need not hold the whole message, so reading goes on until the decoder is done or
  // refuses.
  while (d.state() == Decoded::NeedMore) {
    pollfd q{fd.get(), POLLIN, 0};
    if (::poll(&q, 1, 120'000) != 1) return std::nullopt;
    ssize_t n = ::recv(fd.get(), buf, sizeof buf, 0);
    // Zero means the sender closed before its message was complete; like an error, it gives no
    // launch.
    if (n <= 0) return std::nullopt;
    d.feed(std::string_view(buf, static_cast<std::size_t>(n)));
  }
  if (d.state() != Decoded::Done) return std::nullopt;
  // The answer goes out only after the whole message was decoded. If the sender can no longer be
  // confirmed, the launch is dropped.
  if (confirm && !accept_launch(fd.get())) return std::nullopt;
  return d.message();
}

// Runs every case on both kinds of endpoint: true for a socket file in a folder of the test's own,
// false for an abstract name.
class Endpoint : public ::testing::TestWithParam<bool> {
 protected:
  // The runtime-folder socket, or an abstract name of this test process.
  EndpointAddress address() {
    if (GetParam()) return endpoint_address("com.tindrel.test", dir.path().string(), ::geteuid());
    // Abstract names do not live in a folder, so a temporary directory cannot keep test processes
    // apart; the process id in the name does.
    EndpointAddress a = endpoint_address(fmt::format("com.tindrel.test.{}", ::getpid()), std::nullopt, ::geteuid());
    return a;
  }
  testing::TempDir dir;
};

TEST_P(Endpoint, TheFirstListensAndALaterLaunchHandsOver) {
  auto first = claim_endpoint(address());
  ASSERT_TRUE(first) << first.error();
  auto* listener = std::get_if<std::unique_ptr<InstanceListener>>(&*first);
  ASSERT_NE(listener, nullptr);

  // The first claim is still held in this scope, so the second finds a running copy and gets the
  // other alternative of the variant.
  auto second = claim_endpoint(address());
  ASSERT_TRUE(second) << second.error();
  auto* running = std::get_if<RunningInstance>(&*second);
  ASSERT_NE(running, nullptr);
  LaunchMessage sent{{"tindrel_app", "tindrel://open?x=1"}, "/somewhere"};
  std::optional<LaunchMessage> got;
  // The hand-over waits for a confirmation, so the receiving side needs its own thread; on one
  // thread the two would wait for each other.
  std::thread server([&] { got = serve_one(**listener); });
  auto handed = hand_over(*running, sent);
  // The join has to come before got is read, as the thread writes it.
  server.join();
  EXPECT_TRUE(handed) << handed.error();
  EXPECT_EQ(got, sent);
}

TEST_P(Endpoint, AfterTheFirstEndsTheNextLaunchIsTheFirstAgain) {
  {
    auto first = claim_endpoint(address());
    // The listener is destroyed at the end of this block, and that is what frees the endpoint for
    // the next claim.
    ASSERT_TRUE(first && std::holds_alternative<std::unique_ptr<InstanceListener>>(*first));
  }
  auto again = claim_endpoint(address());
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<InstanceListener>>(*again));
}

// A copy killed outright leaves its socket file behind; the next launch must not take it for a
// running copy.
TEST_P(Endpoint, ACrashedFirstDoesNotStopTheNextLaunch) {
  // The child reports through this pipe once it has its claim. Without that the parent could kill
  // it too early and there would be nothing left behind to test.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves only through _exit. A normal return would run the rest of the test program a
  // second time and remove the temporary folder the parent still uses.
  if (child == 0) {
    auto first = claim_endpoint(address());
    char ok = first && std::holds_alternative<std::unique_ptr<InstanceListener>>(*first) ? 'y' : 'n';
    if (::write(ready[1], &ok, 1) != 1) ::_exit(3);
    ::pause();
    ::_exit(0);
  }
  char ok = 0;
  // Blocks until the child has made its claim.
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  if (GetParam()) {
    // Confirms the situation under test: the kill gave the child no chance to clean up, so the
    // file is still there.
    EXPECT_TRUE(std::filesystem::exists(address().socket_path));
  }

  auto next = claim_endpoint(address(), std::chrono::milliseconds(200));
  ASSERT_TRUE(next) << next.error();
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<InstanceListener>>(*next));
  // And it is reachable.
  auto later = claim_endpoint(address());
  ASSERT_TRUE(later && std::holds_alternative<RunningInstance>(*later));
}

TEST_P(Endpoint, AFirstThatNeverConfirmsTimesTheLaunchOut) {
  auto first = claim_endpoint(address());
  ASSERT_TRUE(first);
  auto second = claim_endpoint(address());
  ASSERT_TRUE(second && std::holds_alternative<RunningInstance>(*second));
  // Nobody accepts, but the kernel completes the connection from the listen queue. The launch can
  // therefore connect and send, and what runs out is the wait for the answer.
  auto handed = hand_over(std::get<RunningInstance>(*second), {{"x"}, "/"}, std::chrono::milliseconds(100));
  ASSERT_FALSE(handed);
  EXPECT_EQ(handed.error(), "the running instance did not confirm the launch in time");
}

// A first copy that was frozen past the later launch's patience reads the launch when it wakes:
// that launch already failed for its user and must not be acted on.
TEST_P(Endpoint, ALaunchWhoseSenderGaveUpIsNotAccepted) {
  auto first = claim_endpoint(address());
  ASSERT_TRUE(first);
  auto& listener = *std::get<std::unique_ptr<InstanceListener>>(*first);
  {
    // Held in an inner block so that its end is over and done with before the first copy reads
    // anything.
    auto second = claim_endpoint(address());
    ASSERT_TRUE(second && std::holds_alternative<RunningInstance>(*second));
    ASSERT_FALSE(
        hand_over(std::get<RunningInstance>(*second), {{"x", "tindrel://late"}, "/"}, std::chrono::milliseconds(50)));
  }  // the later copy exits
  // The connection stayed in the listen queue after its sender closed, so it can still be
  // accepted, and the bytes sent before the close can still be read.
  OwnedFd fd = listener.accept_same_user();
  ASSERT_TRUE(fd);
  LaunchDecoder d;
  char buf[4096];
  // The state is tested before recv, so no further read is tried once the message is complete.
  for (ssize_t n; d.state() == Decoded::NeedMore && (n = ::recv(fd.get(), buf, sizeof buf, 0)) > 0;) {
    d.feed(std::string_view(buf, static_cast<std::size_t>(n)));
  }
  ASSERT_EQ(d.state(), Decoded::Done) << "the message waits whole in the socket";
  // A complete message is not enough: confirming it fails because the sender is gone, and that
  // failure tells the running copy not to act on it.
  EXPECT_FALSE(accept_launch(fd.get()));
}

// The names appear in the test output in place of the default numbering 0 and 1.
INSTANTIATE_TEST_SUITE_P(Kinds, Endpoint, ::testing::Values(true, false),
                         [](const auto& param_info) { return param_info.param ? "RuntimeFolder" : "Abstract"; });

TEST(EndpointLock, AHolderThatDoesNotListenIsReportedNotJoined) {
  testing::TempDir dir;
  auto a = endpoint_address("com.tindrel.test", dir.path().string(), ::geteuid());
  // Another open file description of the lock: flock treats it as another holder.
  OwnedFd lock(::open(a.lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(lock);
  // Does not block: if the lock could not be had, the test fails at once.
  ASSERT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0);
  // The lock says that a copy is running, but no socket answers. The claim must give up after its
  // 50 ms with an error, neither taking the endpoint over nor returning a running copy.
  auto claim = claim_endpoint(a, std::chrono::milliseconds(50));
  ASSERT_FALSE(claim);
  EXPECT_EQ(claim.error(), "the running instance does not answer on its single-instance endpoint");
}

// Only as root can the test be another user.
TEST(EndpointPeers, ConnectionsOfOtherUsersAreDropped) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // File permissions do not apply to an abstract name, so another user can reach it and the check
  // has to be made on the peer itself. The address is built before the fork, so parent and child
  // use the same one.
  auto a = endpoint_address(fmt::format("com.tindrel.peers.{}", ::getpid()), std::nullopt, ::geteuid());
  auto first = claim_endpoint(a);
  ASSERT_TRUE(first);
  auto& listener = *std::get<std::unique_ptr<InstanceListener>>(*first);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group has to change first, as the process may no longer change it once it has given up
    // root. Exit code 2 tells a failed switch from a failed claim, which gives 1.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    // The other user also refuses to talk to a copy that is not its own.
    auto claim = claim_endpoint(a, std::chrono::milliseconds(100));
    ::_exit(!claim && claim.error() == "the single-instance endpoint is held by another user" ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal has no exit code of its own, so WIFEXITED is tested first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The child has ended by now, so a connection it made is already waiting; it must yield no
  // descriptor.
  EXPECT_FALSE(listener.accept_same_user());
}

// What the running copy does with a later launch.
TEST(SecondInstance, OneEventWithTheFirstLinkOfTheScheme) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> event;
    std::vector<std::string> plugin_urls;
  } cases[] = {
      {{"/usr/bin/tindrel_app", "--flag", "tindrel://a", "tindrel://b"}, "tindrel://a", {"tindrel://a", "tindrel://b"}},
      {{"/usr/bin/tindrel_app", "TINDREL://a"}, std::nullopt, {"TINDREL://a"}},
      {{"/usr/bin/tindrel_app"}, std::nullopt, {}},
      {{"/usr/bin/tindrel_app", "tindrel://"}, "tindrel://", {"tindrel://"}},
      {{"tindrel://as-program-path"}, "tindrel://as-program-path", {"tindrel://as-program-path"}},
      {{"x", "tindrelx://no", "https://example.invalid/"}, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    auto app = std::make_shared<testing::FakeApp>();
    auto pending = std::make_shared<app_shell::PendingDeepLink>();
    // Stands for the link the running copy was itself started with. A later launch must leave it
    // alone, which the last check of the loop confirms.
    pending->url = "tindrel://cold";
    app->state().manage(pending);
    auto links = std::make_shared<desktop::DeepLinks>(std::vector<std::string>{"tindrel"});
    std::vector<std::vector<std::string>> heard;
    // Keeps each call as one entry, so the number of calls can be told from the number of links.
    links->on_open_url([&](const std::vector<std::string>& urls) { heard.push_back(urls); });
    app->state().manage(links);

    app_shell::on_second_instance(*app, c.args, "/cwd");

    ASSERT_EQ(app->events.size(), c.event ? 1u : 0u) << c.args.back();
    if (c.event) {
      EXPECT_EQ(app->events[0].first, "deep-link-received");
      EXPECT_EQ(app->events[0].second, nlohmann::json(*c.event));
    }
    EXPECT_EQ(links->current(), c.plugin_urls);
    // Two links in one launch make one call with both, and a launch without links makes none.
    EXPECT_EQ(heard.size(), c.plugin_urls.empty() ? 0u : 1u);
    EXPECT_EQ(pending->url, "tindrel://cold");
  }
}

TEST(DeepLinks, TheLaunchsOwnLinksAreCurrentUntilALaterLaunchBringsOthers) {
  std::vector<std::string> launch{"/usr/bin/tindrel_app", "tindrel://cold", "https://x.invalid/", "TINDREL://caps"};
  // Takes the two links of its scheme from the launch in their order, whatever their case, and
  // leaves out the path and the https address. The listener is added afterwards and is not called
  // for them.
  desktop::DeepLinks links({"tindrel"}, launch);
  int heard = 0;
  links.on_open_url([&](const std::vector<std::string>&) { ++heard; });
  EXPECT_EQ(links.current(), (std::vector<std::string>{"tindrel://cold", "TINDREL://caps"}));
  // Arguments without a link change nothing: the earlier links stay current and the listener is
  // not called.
  links.handle_cli_arguments(std::vector<std::string>{"p", "--flag"});
  EXPECT_EQ(links.current(), (std::vector<std::string>{"tindrel://cold", "TINDREL://caps"}));
  // New links replace the old ones instead of being added to them.
  links.handle_cli_arguments(std::vector<std::string>{"p", "tindrel://later"});
  EXPECT_EQ(links.current(), (std::vector<std::string>{"tindrel://later"}));
  EXPECT_EQ(heard, 1) << "the launch's own links are not news to the listeners";
  EXPECT_TRUE(desktop::DeepLinks({"tindrel"}, std::vector<std::string>{"p"}).current().empty());
}

TEST(SecondInstance, WithoutTheDeepLinkPluginTheEventStillGoes) {
  // Neither the plugin nor a pending link is registered in the app's state, so the handler has to
  // cope with the lookup finding nothing.
  testing::FakeApp app;
  app_shell::on_second_instance(app, {"p", "tindrel://x"}, "/");
  ASSERT_EQ(app.events.size(), 1u);
  EXPECT_EQ(app.events[0].second, "tindrel://x");
}

}  // namespace
}  // namespace tindrel
