#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include <fmt/format.h>

#include "app_shell/distribution_channel.hpp"
#include "app_shell/pending_deep_link.hpp"
#include "app_shell/running_copy_warning.hpp"
#include "core/log.hpp"
#include "platform/memory_privacy.hpp"
#include "platform/processes.hpp"
#include "support/other_user.hpp"
#include "support/temp_dir.hpp"
#include "window/screenshot_mode.hpp"

namespace tindrel::app_shell {
namespace {

TEST(ColdLaunchDeepLink, FirstArgumentWithThePrefixWins) {
  struct Case {
    std::vector<std::string> argv;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {{"/usr/bin/tindrel_app", "--flag", "tindrel://a", "tindrel://b"}, "tindrel://a"},
      {{"/usr/bin/tindrel_app", "TINDREL://a"}, std::nullopt},
      {{"/usr/bin/tindrel_app", "tindrel://"}, "tindrel://"},
      {{"tindrel://as-program-path"}, "tindrel://as-program-path"},
      {{"/usr/bin/tindrel_app", " tindrel://x"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_cold_launch_deep_link(c.argv), c.expected);
}

TEST(OtherInstance, AgeTexts) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0s"},      {59, "59s"},       {60, "1m0s"},    {3599, "59m59s"},
      {3600, "1h0m"}, {86399, "23h59m"}, {86400, "1d0h"}, {86400 + 3600 + 1, "1d1h"},
      {-5, "0s"},     {3900, "1h5m"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(format_age(seconds), text) << seconds;
}

TEST(OtherInstance, MatchesFileNameExactlyAndSkipsSelfAndOtherUsers) {
  std::vector<platform::ProcessInfo> snapshot = {
      {10, "tindrel_app", std::string("/opt/x/tindrel_app"), 0, 1000},  // this process
      {11, "Tindrel_app", std::string("/opt/y/Tindrel_app"), 0, 1000},  // other case
      {12, "bash", std::nullopt, 0, 1000},
      {15, "tindrel_app", std::string("/opt/x/tindrel_app"), 0, 1001},  // another user's
      {16, "tindrel_app", std::nullopt, 0, std::nullopt},               // user unknown
      {13, "tindrel_app", std::nullopt, 0, 1000},                       // no exe path: process name
      {14, "tindrel_app", std::string("/opt/z/tindrel_app"), 0, 1000},
  };
  auto other = find_other_instance(snapshot, 10, 1000, "tindrel_app");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->pid, 13u);
  EXPECT_FALSE(find_other_instance(std::span(snapshot).first(5), 10, 1000, "tindrel_app"));
  EXPECT_EQ(find_other_instance(snapshot, 10, 1001, "tindrel_app")->pid, 15u);
}

// What a non-dumpable process shows another process, even of its own user: status, stat and
// comm, but no exe link.
TEST(OtherInstance, SnapshotOfANonDumpableCopyFromProcFiles) {
  testing::TempDir proc;
  const auto ticks = sysconf(_SC_CLK_TCK);
  testing::spit(proc.path() / "stat", "cpu  1 2 3\nbtime 1700000000\nprocesses 9\n");
  const auto add = [&](int pid, std::string_view comm, int uid, std::string_view exe) {
    auto dir = proc.path() / std::to_string(pid);
    std::filesystem::create_directories(dir);
    testing::spit(dir / "comm", fmt::format("{}\n", comm));
    testing::spit(dir / "status", fmt::format("Name:\t{}\nUmask:\t0022\nUid:\t{}\t{}\t{}\t{}\nGid:\t5\t5\t5\t5\n", comm,
                                              uid, uid + 1, uid, uid));
    // Field 22 (start time in ticks after boot) comes after a name holding spaces and ")".
    testing::spit(dir / "stat", fmt::format("{} ({} x) y) S 1 1 1 0 -1 4194560 1 0 0 0 0 0 0 0 20 0 1 0 {} 1 1", pid,
                                            comm, 90 * ticks));
    if (!exe.empty()) std::filesystem::create_symlink(exe, dir / "exe");
  };
  add(4242, "tindrel_app", 1000, "");
  add(4243, "tindrel_app", 1001, "/opt/x/tindrel_app");
  add(4244, "bash", 1000, "/bin/bash");
  auto snapshot = platform::process_snapshot(proc.path());
  std::sort(snapshot.begin(), snapshot.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
  ASSERT_EQ(snapshot.size(), 3u);
  EXPECT_EQ(snapshot[0].uid, 1000u);
  EXPECT_EQ(snapshot[0].exe_path, std::nullopt);
  EXPECT_EQ(snapshot[0].start_time, 1700000090);
  EXPECT_EQ(snapshot[1].uid, 1001u);  // the real id, not the effective one
  auto mine = find_other_instance(snapshot, 1, 1000, "tindrel_app");
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->pid, 4242u);
  EXPECT_EQ(find_other_instance(snapshot, 1, 1001, "tindrel_app")->pid, 4243u);
  EXPECT_FALSE(find_other_instance(snapshot, 1, 1002, "tindrel_app"));
  // Asked for one name, the snapshot holds only its processes.
  auto named = platform::process_snapshot(proc.path(), "tindrel_app");
  std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
  ASSERT_EQ(named.size(), 2u);
  EXPECT_EQ(named[0].pid, 4242u);
  EXPECT_EQ(named[1].uid, 1001u);
}

TEST(OtherInstance, WarningText) {
  EXPECT_EQ(other_instance_warning(42, "1h5m"),
            "Another instance of tindrel-app is already running (PID 42, started 1h5m ago). single-instance will "
            "forward any deep-link argv to that instance and exit this process. If this is unexpected (e.g. a "
            "stale orphan from a previous dev session), run: kill 42");
}

TEST(DistributionChannel, FromPackageStatus) {
  EXPECT_EQ(channel_from_package_status(15700), DistributionChannel::Direct);
  EXPECT_EQ(channel_from_package_status(122), DistributionChannel::MicrosoftStore);
  EXPECT_EQ(channel_from_package_status(0), DistributionChannel::MicrosoftStore);
  EXPECT_EQ(channel_text(DistributionChannel::MicrosoftStore), "msix-store");
  EXPECT_EQ(debug_text(DistributionChannel::Direct), "Direct");
}

// The Z of a record's time stamp says UTC, whatever the local time zone is.
TEST(LogRecord, TimeStampIsUtc) {
  ::setenv("TZ", "XST-5:30", 1);  // five and a half hours east: local time cannot pass for UTC
  ::tzset();
  spdlog::details::log_msg msg("tindrel_app_lib::shell", spdlog::level::info, "hello");
  msg.time = std::chrono::system_clock::time_point(std::chrono::seconds(1767225600) + std::chrono::milliseconds(42));
  spdlog::memory_buf_t out;
  core::log::make_record_formatter()->format(msg, out);
  ::unsetenv("TZ");
  ::tzset();
  EXPECT_EQ(std::string(out.data(), out.size()), "[2026-01-01T00:00:00.042Z info tindrel_app_lib::shell] hello\n");
}

TEST(LogFilter, LibraryTargetsFromInfoAndEnvironmentOnTop) {
  using spdlog::level::level_enum;
  struct Case {
    std::optional<std::string_view> env;
    const char* target;
    level_enum expected;
  };
  const Case cases[] = {
      {std::nullopt, "tindrel_app_lib::capture", spdlog::level::info},
      {std::nullopt, "tdrl_openai_client", spdlog::level::warn},
      {"debug", "tdrl_openai_client", spdlog::level::debug},
      {"debug", "tindrel_app_lib::capture", spdlog::level::info},
      {"tindrel_app_lib=debug", "tindrel_app_lib::capture", spdlog::level::debug},
      {"warn,tindrel_app_lib::models=trace", "tindrel_app_lib::models", spdlog::level::trace},
      {"warn,tindrel_app_lib::models=trace", "tindrel_app_lib::capture", spdlog::level::info},
      {"nonsense=xyz,,", "other", spdlog::level::warn},
      {"off", "other", spdlog::level::off},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(core::log::level_for(core::log::build_filter(c.env), c.target), c.expected)
        << (c.env ? *c.env : "(none)") << " " << c.target;
  }
}

TEST(ScreenshotMode, EnvironmentValues) {
  const std::pair<std::optional<std::string_view>, bool> cases[] = {
      {std::nullopt, false}, {"1", true},    {"true", true},   {"TRUE", true}, {"True", true},
      {"0", false},          {"yes", false}, {"true ", false}, {"", false},    {"\xff", false},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(window::screenshot_mode_from(value), expected);
}

// A child running `exe` (a copy of sleep) for ten minutes, as `uid` when one is given.
pid_t start_copy(const std::filesystem::path& exe, std::optional<uid_t> uid = std::nullopt) {
  pid_t child = fork();
  if (child == 0) {
    if (uid && (setgid(*uid) != 0 || setuid(*uid) != 0)) _exit(126);
    execl(exe.c_str(), "tindrel_app", "600", static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

// Waits until `child` runs `exe` (a wide margin for a busy machine).
bool runs(pid_t child, const std::filesystem::path& exe) {
  for (int i = 0; i < 6000; ++i) {
    std::error_code ec;
    if (std::filesystem::read_symlink(fmt::format("/proc/{}/exe", child), ec) == exe) return true;
    usleep(10000);
  }
  return false;
}

// A running copy whose executable was deleted (or rebuilt) still counts as that program.
TEST(OtherInstance, RunningCopyOfADeletedExecutableIsFound) {
  auto dir = std::filesystem::temp_directory_path() / fmt::format("tindrel-deleted-{}", getpid());
  std::filesystem::create_directories(dir);
  auto exe = dir / "tindrel_app";
  std::filesystem::copy_file("/bin/sleep", exe);
  pid_t child = start_copy(exe);
  ASSERT_GE(child, 0);
  // Once the child runs the copy, the file goes from under it.
  const bool running = runs(child, exe);
  std::filesystem::remove_all(dir);
  auto snapshot = platform::process_snapshot();
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_TRUE(running);
  // Only this process and its child count: other copies may run on the machine.
  const auto self = platform::current_process_id();
  std::erase_if(snapshot, [&](const platform::ProcessInfo& p) {
    return p.pid != self && p.pid != static_cast<std::uint32_t>(child);
  });
  ASSERT_EQ(snapshot.size(), 2u);
  auto other = find_other_instance(snapshot, self, platform::current_user_id(), "tindrel_app");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->pid, static_cast<std::uint32_t>(child));
  EXPECT_EQ(other->exe_path, exe.string());
}

// A running copy keeps its memory private, which closes its /proc/<pid>/exe to the user's other
// processes: its process name and start time, still open to them, tell it.
TEST(OtherInstance, CopyThatKeepsItsMemoryPrivateIsFound) {
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t copy = testing::fork_as_other_user([&] {
    ::close(ready[0]);
    ::close(release[1]);
    ::prctl(PR_SET_NAME, "tindrel_app", 0, 0, 0);
    if (!platform::keep_memory_private()) return 9;
    if (::write(ready[1], "x", 1) != 1) return 8;
    char gone;
    (void)::read(release[0], &gone, 1);
    return 0;
  });
  ASSERT_GT(copy, 0);
  ::close(ready[1]);
  ::close(release[0]);
  char started;
  ASSERT_EQ(::read(ready[0], &started, 1), 1);
  const int found = testing::exit_status_of(testing::fork_as_other_user([copy] {
    auto snapshot = platform::process_snapshot();
    const auto self = platform::current_process_id();
    // Only this process and the copy count: other copies may run on the machine.
    std::erase_if(snapshot,
                  [&](const platform::ProcessInfo& p) { return p.pid != self && p.pid != std::uint32_t(copy); });
    auto other = find_other_instance(snapshot, self, platform::current_user_id(), "tindrel_app");
    if (!other || other->pid != std::uint32_t(copy)) return 1;
    if (other->exe_path) return 2;  // the test would not show what it means to
    return other->start_time > 0 ? 0 : 3;
  }));
  ::close(release[1]);
  ::close(ready[0]);
  EXPECT_EQ(testing::exit_status_of(copy), 0);
  EXPECT_EQ(found, 0);
}

// A copy that another user runs is not this user's instance.
TEST(OtherInstance, RunningCopyOfAnotherUserIsNotFound) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to start a process as another user";
  testing::TempDir dir;
  auto exe = dir.path() / "tindrel_app";
  std::filesystem::copy_file("/bin/sleep", exe);
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
  pid_t child = start_copy(exe, 65534);
  ASSERT_GE(child, 0);
  const bool running = runs(child, exe);
  auto snapshot = platform::process_snapshot();
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_TRUE(running);
  std::erase_if(snapshot, [&](const platform::ProcessInfo& p) { return p.pid != static_cast<std::uint32_t>(child); });
  ASSERT_EQ(snapshot.size(), 1u);
  EXPECT_EQ(snapshot[0].uid, 65534u);
  EXPECT_FALSE(
      find_other_instance(snapshot, platform::current_process_id(), platform::current_user_id(), "tindrel_app"));
  EXPECT_TRUE(find_other_instance(snapshot, platform::current_process_id(), 65534, "tindrel_app"));
}

}  // namespace
}  // namespace tindrel::app_shell
