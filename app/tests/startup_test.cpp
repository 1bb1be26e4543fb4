#include <gtest/gtest.h>

#include "core/log.hpp"
#include "shell/deep_link.hpp"
#include "shell/distribution_channel.hpp"
#include "shell/other_instance.hpp"
#include "window/screenshot_mode.hpp"

namespace tindrel::shell {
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
      {0, "0s"},        {59, "59s"},       {60, "1m0s"},     {3599, "59m59s"}, {3600, "1h0m"},
      {86399, "23h59m"}, {86400, "1d0h"}, {86400 + 3600 + 1, "1d1h"}, {-5, "0s"}, {3900, "1h5m"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(format_age(seconds), text) << seconds;
}

TEST(OtherInstance, MatchesFileNameExactlyAndSkipsSelf) {
  std::vector<platform::ProcessInfo> snapshot = {
      {10, "tindrel_app", std::string("/opt/x/tindrel_app"), 0},     // this process
      {11, "Tindrel_app", std::string("/opt/y/Tindrel_app"), 0},     // other case
      {12, "bash", std::nullopt, 0},
      {13, "tindrel_app", std::nullopt, 0},                          // no exe path: process name
      {14, "tindrel_app", std::string("/opt/z/tindrel_app"), 0},
  };
  auto other = find_other_instance(snapshot, 10, "tindrel_app");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->pid, 13u);
  EXPECT_FALSE(find_other_instance(std::span(snapshot).first(3), 10, "tindrel_app"));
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
      {std::nullopt, false}, {"1", true}, {"true", true}, {"TRUE", true}, {"True", true},
      {"0", false},          {"yes", false}, {"true ", false}, {"", false}, {"\xff", false},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(window::screenshot_mode_from(value), expected);
}

}  // namespace
}  // namespace tindrel::shell
