/*
 * Checks the text sent to the models, without any provider or app. A problem record is turned into
 * markdown, and the debug and enhance prompts place that markdown after the earlier answer and
 * before fixed instructions. List entries are brought to a single dash on the way. System prompts
 * take another path: mode and verbosity choose a built-in template, which is then filled with the
 * language and either the programming language or the level. The layouts are compared as whole
 * strings, so a changed blank line fails a test.
 */
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "generation/solution_prompt.hpp"
#include "generation/user_prompts.hpp"
#include "prompts/builtin.hpp"
#include "prompts/render.hpp"
#include "records_under_test.hpp"

namespace tindrel::generation {
namespace {

using prompts::TemplateId;

using ::testing::HasSubstr;

TEST(FormatProblemMarkdown, Layouts) {
  struct Case {
    const char* what;
    ProblemRecord problem;
    std::string expected;
  };
  // Sections without entries are left out, heading included. An explanation that is set but empty
  // still prints its line, while an absent one prints none. Examples and tests each count from 1.
  // The last row shows that values are inserted as they are: braces are not treated as
  // placeholders and line endings are kept.
  const Case cases[] = {
      {"title and description only", problem_record("Two Sum", "Find two numbers."),
       "## Problem: Two Sum\n\nFind two numbers.\n"},
      {"one constraint, one example without explanation", problem_record("T", "D", {"n <= 10"}, {example("1 2", "3")}),
       "## Problem: T\n\nD\n\n## Constraints:\n- n <= 10\n\n## Examples:\n\n### Example 1:\nInput: 1 2\nOutput: 3\n"},
      {"empty explanation still gets its line", problem_record("T", "D", {}, {example("i", "o", "")}),
       "## Problem: T\n\nD\n\n## Examples:\n\n### Example 1:\nInput: i\nOutput: o\nExplanation: \n"},
      {"examples and tests numbered apart",
       problem_record("T", "D", {}, {example("a", "b", "why"), example("c", "d")}, {test_case("x", "y")}),
       "## Problem: T\n\nD\n\n## Examples:\n\n### Example 1:\nInput: a\nOutput: b\nExplanation: why\n"
       "\n### Example 2:\nInput: c\nOutput: d\n\n## Test Cases:\n\n### Test 1:\nInput: x\nExpected: y\n"},
      {"values go in unchanged", problem_record("{{text}}", "line\r\n  *x*"),
       "## Problem: {{text}}\n\nline\r\n  *x*\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_problem_markdown(c.problem), c.expected) << c.what;
}

TEST(FormatListItems, Normalisation) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "- plain"},
      {"- - twice", "- twice"},
      {"\u2022 bullet", "- bullet"},
      {"\u2022 - dash kept", "- - dash kept"},
      {"- \u2022 both", "- both"},
      {"-dash", "- -dash"},
      {"  - indented", "-   - indented"},
      {"", "- "},
      {"- ", "- "},
  };
  for (const auto& [entry, expected] : cases) EXPECT_EQ(format_list_items(entry), expected) << entry;
}

// The code goes unchanged into a fence without a language name, since the record does not say
// which language it is in. Only code and complexity of the earlier answer are shown here.
TEST(BuildDebugPrompt, Layout) {
  const auto previous = coding_answer("def f():\n    return 1", "O(n)", "O(1)");
  const auto problem = problem_record("T", "D");
  EXPECT_EQ(build_debug_prompt(previous, problem),
            "## Previous Solution to Debug/Improve:\n\n### Code:\n```\ndef f():\n    return 1\n```\n\n"
            "### Complexity:\n- Time: O(n)\n- Space: O(1)\n\n"
            "## New Problem Context from Latest Capture:\n\n## Problem: T\n\nD\n"
            "\n## Instructions:\nReview the previous solution in light of the new problem context. Identify any bugs, "
            "missing edge cases, or areas for improvement. Provide an updated solution with clear explanation of "
            "changes.\n");
}

TEST(BuildEnhancePrompt, FullDesign) {
  auto design = design_answer();
  design.title = "Chat";
  design.problem_statement = "Design chat.";
  // These entries arrive with a dash and a bullet of their own, and both come out with one plain
  // dash.
  design.functional_requirements = {"- Send messages", "\u2022 Read history"};
  design.non_functional_requirements = {"p99 < 200 ms"};
  // An empty list here keeps its heading, followed by blank lines, so the expected text still
  // shows "Out of Scope".
  design.out_of_scope = {};
  design.capacity_estimation = {"10k msg/s"};
  // The design's texts bring their own fences, so the prompt adds none, unlike the code in the
  // debug prompt.
  design.data_model = "```yaml\nMessage:\n  id: uuid\n```";
  design.api_design = "```http\n=== Send ===\n```";
  design.high_level_diagram = "```mermaid\nflowchart LR\n  A --> B\n```";
  design.architecture_walkthrough = {"Client posts", "Server fans out"};
  design.detailed_diagram = "```mermaid\nflowchart LR\n  A --> Q{{Kafka}}\n```";
  add_deep_dive(design, "Fan-out", "hot rooms");
  add_reliability(design, "Gateway", "availability", "99.9%", "multi-AZ");
  add_evolution(design, "1M users", "single region", "add regions");
  EXPECT_EQ(build_enhance_prompt(design, problem_record("T", "D")),
            "## Previous System Design to Enhance:\n\n### Title: Chat\n\n### Problem Statement:\nDesign chat.\n\n"
            "### Functional Requirements:\n- Send messages\n- Read history\n\n"
            "### Non-Functional Requirements:\n- p99 < 200 ms\n\n"
            "### Out of Scope:\n\n\n"
            "### Capacity Estimation:\n- 10k msg/s\n\n"
            "### Data Model:\n```yaml\nMessage:\n  id: uuid\n```\n\n"
            "### API Design:\n```http\n=== Send ===\n```\n\n"
            "### High-Level Architecture Diagram:\n```mermaid\nflowchart LR\n  A --> B\n```\n\n"
            "### Architecture Walkthrough:\n- Client posts\n- Server fans out\n\n"
            "### Detailed Architecture Diagram:\n```mermaid\nflowchart LR\n  A --> Q{{Kafka}}\n```\n\n"
            "### Deep Dives:\n- **Fan-out**: hot rooms\n\n"
            "### Reliability & Operations:\n- Gateway: availability (SLO: 99.9%) \u2014 multi-AZ\n\n"
            "### Evolution & Scaling:\n- 1M users: single region \u2192 add regions\n\n"
            "## New Requirements/Context from Latest Capture:\n\n## Problem: T\n\nD\n"
            "\n## Instructions:\nReview the previous system design in light of the new requirements. Identify areas "
            "for improvement, scalability enhancements, or new components needed. Provide an enhanced design with "
            "clear indication of what changed.\n");
}

// Two kinds of empty section: requirements and diagrams keep a bare heading, while the three named
// in the loop vanish with theirs.
TEST(BuildEnhancePrompt, EmptyListsAndOptionalSections) {
  const auto text = build_enhance_prompt(design_answer(), problem_record("T", "D"));
  EXPECT_THAT(text, HasSubstr("### Functional Requirements:\n\n\n### Non-Functional Requirements:"));
  EXPECT_THAT(text, HasSubstr("### Detailed Architecture Diagram:\n\n\n## New Requirements/Context"));
  for (const char* absent : {"Deep Dives", "Reliability & Operations", "Evolution & Scaling"}) {
    EXPECT_THAT(text, ::testing::Not(HasSubstr(absent)));
  }
}

TEST(RenderSolutionPrompt, TemplateChoice) {
  struct Case {
    core::Mode mode;
    const char* verbosity;
    TemplateId expected;
  };
  // Each mode knows its own words: "concise" belongs to design and "clean" to coding. In the other
  // mode they count as unknown and select the normal template, as do an empty string and a wrong
  // capital, without an error.
  const Case cases[] = {
      {core::Mode::SystemDesign, "concise", TemplateId::DesignGenerateConcise},
      {core::Mode::SystemDesign, "explanatory", TemplateId::DesignGenerateExplanatory},
      {core::Mode::SystemDesign, "normal", TemplateId::DesignGenerate},
      {core::Mode::SystemDesign, "clean", TemplateId::DesignGenerate},
      {core::Mode::SystemDesign, "", TemplateId::DesignGenerate},
      {core::Mode::Coding, "explanatory", TemplateId::CodingGenerateExplanatory},
      {core::Mode::Coding, "clean", TemplateId::CodingGenerateClean},
      {core::Mode::Coding, "normal", TemplateId::CodingGenerate},
      {core::Mode::Coding, "concise", TemplateId::CodingGenerate},
      {core::Mode::Coding, "Clean", TemplateId::CodingGenerate},
  };
  for (const auto& c : cases) EXPECT_EQ(solution_template(c.mode, c.verbosity), c.expected) << c.verbosity;
}

// Each mode ignores the argument meant for the other: the level has no effect on a coding prompt,
// nor the programming language on a design prompt.
TEST(RenderSolutionPrompt, RendersTheChosenTemplate) {
  const auto coding = render_solution_prompt(core::Mode::Coding, "Spanish", "Go", "Staff", "clean");
  ASSERT_TRUE(coding) << coding.error();
  EXPECT_THAT(*coding, HasSubstr("Use Go with standard library only (unless problem requires otherwise)"));
  EXPECT_THAT(*coding, HasSubstr("\nRespond in Spanish.\n"));
  EXPECT_THAT(*coding, ::testing::Not(HasSubstr("Staff")));

  const auto design = render_solution_prompt(core::Mode::SystemDesign, "English", "Go", "Junior", "concise");
  ASSERT_TRUE(design) << design.error();
  EXPECT_THAT(*design, HasSubstr("TARGET LEVEL: Junior\n"));
  EXPECT_THAT(*design, HasSubstr(std::string(prompts::level_instructions("Junior"))));
  // This is a plain substring search, so a template word such as "Goal" would fail it too. The
  // check on "Staff" above has the same limit.
  EXPECT_THAT(*design, ::testing::Not(HasSubstr("Go")));

  // The first star takes the value out of the lookup's result and the second follows the pointer
  // it holds. The empty programming language below is accepted because design prompts do not use
  // it.
  const auto& t = **prompts::builtin_template(TemplateId::DesignGenerate);
  EXPECT_EQ(
      render_solution_prompt(core::Mode::SystemDesign, "English", "", "Mid", "normal"),
      *prompts::render_template(t.system.content, t.meta.variables, prompts::design_prompt_vars("English", "Mid")));
}

}  // namespace
}  // namespace tindrel::generation
