/*
 * Checks how the config folder is worked out from the XDG variables and the home folder. The table
 * passes the sources in directly and needs no environment, while the last test goes through
 * config_dir() and the real variable. That test has to set XDG_CONFIG_HOME before the folders are
 * first asked for, as they are then fixed for the process.
 */
#include "platform/project_dirs.hpp"

#include <gtest/gtest.h>

namespace tindrel::platform {
namespace {

// A `config_dir` of nullopt means that no folders at all can be derived. The sources stand in the
// order config, data, home.
struct Case {
  const char* name;
  BaseDirSources sources;
  std::optional<std::string> config_dir;
};

class DeriveProjectDirs : public ::testing::TestWithParam<Case> {};

TEST_P(DeriveProjectDirs, NamesTheConfigFolder) {
  const auto& c = GetParam();
  auto dirs = derive_project_dirs(c.sources);
  if (!c.config_dir) {
    EXPECT_FALSE(dirs.has_value());
    return;
  }
  ASSERT_TRUE(dirs.has_value());
  EXPECT_EQ(dirs->config_dir.string(), *c.config_dir);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, DeriveProjectDirs,
    ::testing::Values(
        Case{"home_only", {std::nullopt, std::nullopt, "/home/ann"}, "/home/ann/.config/tindrel/tindrel-ai/config"},
        Case{"xdg_config_wins", {"/xdg/cfg", std::nullopt, "/home/ann"}, "/xdg/cfg/tindrel/tindrel-ai/config"},
        Case{"relative_xdg_ignored", {"cfg", std::nullopt, "/home/ann"}, "/home/ann/.config/tindrel/tindrel-ai/config"},
        Case{"empty_xdg_ignored", {"", std::nullopt, "/home/ann"}, "/home/ann/.config/tindrel/tindrel-ai/config"},
        Case{"xdg_both_no_home", {"/xdg/cfg", "/xdg/data", std::nullopt}, "/xdg/cfg/tindrel/tindrel-ai/config"},
        // Without a home the local data folder cannot be named either.
        Case{"xdg_config_only_no_home", {"/xdg/cfg", std::nullopt, std::nullopt}, std::nullopt},
        Case{"nothing", {std::nullopt, std::nullopt, std::nullopt}, std::nullopt},
        Case{"relative_home", {std::nullopt, std::nullopt, "ann"}, std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ProjectDirs, BuiltOnceAndCreatesNothing) {
  const auto tmp = std::filesystem::temp_directory_path() / "tindrel-project-dirs-test";
  // Leftovers of an earlier run are removed first, or the check that nothing was created could
  // fail without cause.
  std::filesystem::remove_all(tmp);
  ::setenv("XDG_CONFIG_HOME", tmp.c_str(), 1);
  auto first = config_dir();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, tmp / "tindrel" / "tindrel-ai" / "config");
  EXPECT_FALSE(std::filesystem::exists(tmp));

  // Later changes of the environment do not move the folder within one process.
  ::setenv("XDG_CONFIG_HOME", "/elsewhere", 1);
  EXPECT_EQ(config_dir().value(), *first);
  // Equal addresses show that one object is shared, not an equal copy built per call.
  EXPECT_EQ(&project_dirs(), &project_dirs());
}

}  // namespace
}  // namespace tindrel::platform
