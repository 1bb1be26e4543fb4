/*
 * Tests how the command line becomes Args or an early exit with a status and lines of text, and
 * how a model name picks its API key variable. The argument tests go through parse, which fixes
 * the package folder so that default paths are predictable. The key test changes the environment
 * of the test process itself and unsets its variables as it goes.
 */
#include "brackenfold/args.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "brackenfold/api_key.hpp"

namespace tindrel::brackenfold {
namespace {

const std::filesystem::path pkg = "/src/app";

std::expected<Args, ArgsExit> parse(std::vector<std::string_view> argv) { return parse_args(argv, pkg); }

TEST(BrackenfoldArgs, DefaultsWhenNoArguments) {
  auto a = parse({});
  ASSERT_TRUE(a);
  EXPECT_EQ(a->manifest_path, "/src/app/demo_problems.yaml");
  // The ".." stays in the path: the default is joined to the package folder and not normalised.
  EXPECT_EQ(a->output_dir, "/src/app/../public/demo");
  EXPECT_FALSE(a->mode);
  EXPECT_EQ(a->concurrency, 4u);
  EXPECT_FALSE(a->dry_run);
}

TEST(BrackenfoldArgs, OptionsAndValues) {
  // Covers a repeated option, where the last --output wins, and a number with a leading plus sign.
  auto a = parse(
      {"--mode", "design", "--dry-run", "--manifest", "p.yaml", "--output", "a", "--output", "b", "-j", "+8"});
  ASSERT_TRUE(a);
  EXPECT_EQ(a->mode, "design");
  EXPECT_TRUE(a->dry_run);
  EXPECT_EQ(a->manifest_path, "p.yaml");
  EXPECT_EQ(a->output_dir, "b");
  EXPECT_EQ(a->concurrency, 8u);

  // A value may look like an option.
  auto m = parse({"--mode", "--dry-run"});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->mode, "--dry-run");
  EXPECT_FALSE(m->dry_run);

  // Leading zeros do not make the number octal.
  EXPECT_EQ(parse({"--concurrency", "008"})->concurrency, 8u);
  // The largest 64-bit value is accepted; one more is among the refusals below.
  EXPECT_EQ(parse({"-j", "18446744073709551615"})->concurrency, 18446744073709551615u);
}

TEST(BrackenfoldArgs, TrailingOptionWithoutValueIsSkipped) {
  for (std::string_view opt : {"-j", "--concurrency", "--mode", "--manifest", "--output"}) {
    // The option under test comes last with no value after it, so what was set before it, or the
    // default, must stand.
    auto a = parse({"-j", "2", "--mode", "coding", opt});
    ASSERT_TRUE(a) << opt;
    EXPECT_EQ(a->concurrency, 2u);
    EXPECT_EQ(a->mode, "coding");
    EXPECT_EQ(a->manifest_path, "/src/app/demo_problems.yaml");
  }
}

TEST(BrackenfoldArgs, EndsWithStatusAndText) {
  struct Case {
    std::vector<std::string_view> argv;
    int status;
    std::string first_line;
  };
  // Arguments are taken from left to right and the first that settles the outcome wins: --help
  // before --bogus exits with 0, the reverse with 1. Values joined to their option, as in -j8 or
  // --concurrency=8, are unknown arguments.
  const std::vector<Case> cases{
      {{"--help", "--bogus"}, 0, "Usage: brackenfold [OPTIONS]"},
      {{"-h"}, 0, "Usage: brackenfold [OPTIONS]"},
      {{"--bogus", "--help"}, 1, "Unknown argument: --bogus"},
      {{"--concurrency=8"}, 1, "Unknown argument: --concurrency=8"},
      {{"-j8"}, 1, "Unknown argument: -j8"},
      {{"-H"}, 1, "Unknown argument: -H"},
      {{"--HELP"}, 1, "Unknown argument: --HELP"},
      {{"-j", "x", "--help"}, 1, "Invalid concurrency value: x"},
      {{"-j", "-1"}, 1, "Invalid concurrency value: -1"},
      {{"-j", "1.5"}, 1, "Invalid concurrency value: 1.5"},
      {{"-j", ""}, 1, "Invalid concurrency value: "},
      {{"-j", "+"}, 1, "Invalid concurrency value: +"},
      {{"-j", "++1"}, 1, "Invalid concurrency value: ++1"},
      {{"-j", " 1"}, 1, "Invalid concurrency value:  1"},
      {{"-j", "18446744073709551616"}, 1, "Invalid concurrency value: 18446744073709551616"},
      // No task could ever get a permit.
      {{"-j", "0"}, 1, "Invalid concurrency value: 0"},
      {{"--concurrency", "+000"}, 1, "Invalid concurrency value: +000"},
  };
  for (const auto& c : cases) {
    auto a = parse(c.argv);
    ASSERT_FALSE(a) << c.first_line;
    EXPECT_EQ(a.error().status, c.status) << c.first_line;
    ASSERT_FALSE(a.error().lines.empty());
    EXPECT_EQ(a.error().lines.front(), c.first_line);
  }
}

TEST(BrackenfoldArgs, UsageTextColumns) {
  const auto& lines = usage_lines();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Options:");
  for (std::size_t i = 3; i < 8; ++i) {
    // The search starts at 2 to pass the indent, finds the gap after the option and then the first
    // character of its description. For --mode the gap is at 24 and the text at 26, which is
    // column 27 counted from one.
    const std::size_t column = lines[i].find_first_not_of(' ', lines[i].find("  ", 2)) + 1;
    // The last two options stand one column further right than the three before them.
    EXPECT_EQ(column, i < 6 ? 27u : 28u) << lines[i];
  }
  EXPECT_EQ(lines[7], "  --output <path>          Output directory (default: public/demo)");
}

TEST(BrackenfoldApiKey, PicksVariableByExactPrefix) {
  ::setenv("ANTHROPIC_API_KEY", "ak", 1);
  ::setenv("OPENAI_API_KEY", "", 1);
  EXPECT_EQ(api_key_for_model("claude-3"), "ak");
  EXPECT_EQ(api_key_for_model("claude-"), "ak");
  // The prefix match is case-sensitive and includes the hyphen, so this name and the bare "claude"
  // below go to the other variable, set to empty above.
  EXPECT_EQ(api_key_for_model("Claude-3"), "");  // an empty key is still a key
  EXPECT_EQ(api_key_for_model("claude"), "");
  ::unsetenv("OPENAI_API_KEY");
  EXPECT_EQ(api_key_for_model("gpt-5").error(), "OPENAI_API_KEY not set in environment");
  ::setenv("ANTHROPIC_API_KEY", "\xff\xfe", 1);
  // A value that is not valid UTF-8 is reported in the same words as a missing one.
  EXPECT_EQ(api_key_for_model("claude-x").error(), "ANTHROPIC_API_KEY not set in environment");
  ::unsetenv("ANTHROPIC_API_KEY");
}

}  // namespace
}  // namespace tindrel::brackenfold
