// The page's script-engine settings: given to the web process unless the user set them, and kept
// from the programs started from here (the browser for a link), which get the user's own.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "desktop/gtk/page_script_engine.hpp"

namespace tindrel::desktop::gtk {
namespace {

std::set<std::string> names(const std::vector<EngineSetting>& settings) {
  std::set<std::string> out;
  for (const auto& s : settings) out.insert(s.name);
  return out;
}

TEST(PageScriptEngine, GivesEachSettingTheUserDidNotSet) {
  const std::set<std::string> all = names(engine_settings_to_set([](const char*) { return false; }));
  ASSERT_TRUE(all.contains("JSC_useGenerationalGC"));
  ASSERT_TRUE(all.contains("JSC_percentCPUPerMBForFullTimer"));
  struct Case {
    std::set<std::string> user;
  };
  for (const Case& c :
       {Case{{}}, Case{{"JSC_useGenerationalGC"}}, Case{{"JSC_percentCPUPerMBForFullTimer"}}, Case{all}}) {
    const auto given = names(engine_settings_to_set([&](const char* name) { return c.user.contains(name); }));
    for (const auto& name : all) EXPECT_EQ(given.contains(name), !c.user.contains(name)) << name;
  }
}

// The one test here that changes the process's environment.
TEST(PageScriptEngine, WebProcessGetsThemAndALaunchedProgramTheUsersOwn) {
  g_unsetenv("JSC_percentCPUPerMBForFullTimer");
  g_setenv("JSC_useGenerationalGC", "true", TRUE);
  pace_page_collections();
  EXPECT_STREQ(g_getenv("JSC_useGenerationalGC"), "true");
  EXPECT_STREQ(g_getenv("JSC_percentCPUPerMBForFullTimer"), "0.01");

  GAppLaunchContext* context = g_app_launch_context_new();
  give_user_script_engine(context);
  gchar** env = g_app_launch_context_get_environment(context);
  EXPECT_STREQ(g_environ_getenv(env, "JSC_useGenerationalGC"), "true");
  EXPECT_EQ(g_environ_getenv(env, "JSC_percentCPUPerMBForFullTimer"), nullptr);
  g_strfreev(env);
  g_object_unref(context);
}

}  // namespace
}  // namespace tindrel::desktop::gtk
