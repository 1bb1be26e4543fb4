/*
 * Assembles Markdown prompts by appending to one string from top to bottom. Both follow-up prompts
 * share a layout: the previous answer, then the new problem rendered by format_problem_markdown,
 * then fixed instructions. Spacing is kept by convention: a section ends with its own line breaks,
 * so the next heading can follow directly. Nothing here can fail; missing data shows up as an
 * omitted section or an empty one.
 */
#include "generation/user_prompts.hpp"

#include <initializer_list>
#include <vector>

namespace tindrel::generation {

namespace {

// The views are read before the call returns, so callers may pass temporaries such as a
// std::to_string result.
void append_all(std::string& out, std::initializer_list<std::string_view> pieces) {
  for (auto piece : pieces) out.append(piece);
}

// Puts line breaks between entries but none after the last, so the caller ends the block. The
// entries "a" and "- b" give "- a", a line break and "- b"; an empty list adds nothing.
void append_list_block(std::string& out, const std::vector<std::string>& entries) {
  bool first = true;
  for (const auto& entry : entries) {
    if (!first) out += '\n';
    first = false;
    out += format_list_items(entry);
  }
}

}  // namespace

std::string format_list_items(std::string_view entry) {
  constexpr std::string_view dash = "- ";
  constexpr std::string_view bullet = "\u2022 ";
  while (entry.starts_with(dash)) entry.remove_prefix(dash.size());
  while (entry.starts_with(bullet)) entry.remove_prefix(bullet.size());
  std::string out;
  out.reserve(entry.size() + dash.size());
  out.append(dash).append(entry);
  return out;
}

// Title and description are written even when empty; the other sections vanish with their heading
// when they have no entries. Whichever section comes last, the text ends with a line break, which
// both follow-up prompts build on.
std::string format_problem_markdown(const extraction::ProblemExtraction& problem) {
  std::string out;
  append_all(out, {"## Problem: ", problem.title, "\n\n", problem.description, "\n"});
  if (!problem.constraints.empty()) {
    out += "\n## Constraints:\n";
    for (const auto& constraint : problem.constraints) append_all(out, {"- ", constraint, "\n"});
  }
  if (!problem.examples.empty()) {
    out += "\n## Examples:\n";
    std::size_t number = 0;
    for (const auto& example : problem.examples) {
      // The increment comes before the conversion, so numbering starts at 1.
      append_all(out, {"\n### Example ", std::to_string(++number), ":\n", "Input: ", example.input, "\n",
                       "Output: ", example.output, "\n"});
      // Presence decides, not content: an explanation that is set but empty still gets its label.
      if (example.explanation) append_all(out, {"Explanation: ", *example.explanation, "\n"});
    }
  }
  if (!problem.test_cases.empty()) {
    out += "\n## Test Cases:\n";
    std::size_t number = 0;
    for (const auto& test : problem.test_cases) {
      append_all(out, {"\n### Test ", std::to_string(++number), ":\n", "Input: ", test.input, "\n",
                       "Expected: ", test.expected_output, "\n"});
    }
  }
  return out;
}

std::string build_debug_prompt(const generation::CodingSolution& previous,
                               const extraction::ProblemExtraction& problem) {
  std::string out;
  append_all(out, {"## Previous Solution to Debug/Improve:\n\n", "### Code:\n```\n", previous.code, "\n```\n\n",
                   "### Complexity:\n- Time: ", previous.complexity.time, "\n- Space: ", previous.complexity.space,
                   "\n\n", "## New Problem Context from Latest Capture:\n\n"});
  out += format_problem_markdown(problem);
  // The problem text already ends its last line, so this leading line break makes the blank line
  // before the heading.
  out +=
      "\n## Instructions:\n"
      "Review the previous solution in light of the new problem context. Identify any bugs, missing edge cases, "
      "or areas for improvement. Provide an updated solution with clear explanation of changes.\n";
  return out;
}

std::string build_enhance_prompt(const generation::SystemDesignSolution& previous,
                                 const extraction::ProblemExtraction& problem) {
  std::string out;
  append_all(out, {"## Previous System Design to Enhance:\n\n", "### Title: ", previous.title, "\n\n",
                   "### Problem Statement:\n", previous.problem_statement, "\n\n"});
  // The heading appears even for an empty list, unlike in the three guarded sections further down.
  // The first of the two closing line breaks ends the last entry, the second leaves a blank line.
  const auto list_section = [&out](std::string_view heading, const auto& entries) {
    append_all(out, {"### ", heading, ":\n"});
    append_list_block(out, entries);
    out += "\n\n";
  };
  const auto text_section = [&out](std::string_view heading, std::string_view text) {
    append_all(out, {"### ", heading, ":\n", text, "\n\n"});
  };
  list_section("Functional Requirements", previous.functional_requirements);
  list_section("Non-Functional Requirements", previous.non_functional_requirements);
  list_section("Out of Scope", previous.out_of_scope);
  list_section("Capacity Estimation", previous.capacity_estimation);
  text_section("Data Model", previous.data_model);
  text_section("API Design", previous.api_design);
  text_section("High-Level Architecture Diagram", previous.high_level_diagram);
  list_section("Architecture Walkthrough", previous.architecture_walkthrough);
  text_section("Detailed Architecture Diagram", previous.detailed_diagram);
  // These entries end their own lines, so a single line break after the loop gives the blank line.
  // The heading sits inside the test so that no empty section appears.
  if (!previous.deep_dives.empty()) {
    out += "### Deep Dives:\n";
    for (const auto& dive : previous.deep_dives) append_all(out, {"- **", dive.title, "**: ", dive.bottleneck, "\n"});
    out += "\n";
  }
  if (!previous.reliability_operations.empty()) {
    out += "### Reliability & Operations:\n";
    for (const auto& op : previous.reliability_operations) {
      append_all(out, {"- ", op.component, ": ", op.sli, " (SLO: ", op.slo, ") \u2014 ", op.mitigation, "\n"});
    }
    out += "\n";
  }
  if (!previous.evolution_scaling.empty()) {
    out += "### Evolution & Scaling:\n";
    for (const auto& step : previous.evolution_scaling) {
      append_all(out, {"- ", step.inflection_point, ": ", step.current_limitation, " \u2192 ", step.evolution, "\n"});
    }
    out += "\n";
  }
  out += "## New Requirements/Context from Latest Capture:\n\n";
  out += format_problem_markdown(problem);
  out +=
      "\n## Instructions:\n"
      "Review the previous system design in light of the new requirements. Identify areas for improvement, "
      "scalability enhancements, or new components needed. Provide an enhanced design with clear indication of "
      "what changed.\n";
  return out;
}

}  // namespace tindrel::generation
