#include "credentials/environment_keys.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tindrel::credentials {
namespace {

std::string output_of(const char* command) {
  std::string out;
  FILE* p = ::popen(command, "r");
  if (!p) return out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

// Keys given in the environment still reach key resolution, but no child process (the web
// view's among them) inherits them.
TEST(EnvironmentKeys, KeptForResolutionAndHiddenFromChildren) {
  ::setenv("ANTHROPIC_API_KEY", "sk-ant-from-env", 1);
  ::setenv("OPENAI_API_KEY", "sk-openai-from-env", 1);
  ::setenv("TINDREL_UNRELATED", "still-here", 1);
  keep_provider_keys_from_environment();

  EXPECT_EQ(std::getenv("ANTHROPIC_API_KEY"), nullptr);
  EXPECT_EQ(std::getenv("OPENAI_API_KEY"), nullptr);
  EXPECT_EQ(environment_value("ANTHROPIC_API_KEY"), "sk-ant-from-env");
  EXPECT_EQ(environment_value("OPENAI_API_KEY"), "sk-openai-from-env");
  EXPECT_EQ(environment_value("TINDREL_UNRELATED"), "still-here");
  EXPECT_EQ(environment_value("TINDREL_NOT_SET"), std::nullopt);

  const std::string child = output_of("env");
  EXPECT_EQ(child.find("from-env"), std::string::npos);
  EXPECT_NE(child.find("TINDREL_UNRELATED=still-here"), std::string::npos);

  // A variable set later under a key's name is not what the program was started with.
  ::setenv("OPENAI_API_KEY", "sk-set-later", 1);
  EXPECT_EQ(environment_value("OPENAI_API_KEY"), "sk-openai-from-env");
}

}  // namespace
}  // namespace tindrel::credentials
