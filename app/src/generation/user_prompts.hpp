#pragma once
// The user prompts of answers and follow-ups: the extracted problem as Markdown, and the answer
// on screen plus the new capture for the debug and enhance requests. Field values go in exactly
// as they are.
#include <string>
#include <string_view>

#include "extraction/problem_record.hpp"
#include "generation/coding_records.hpp"
#include "generation/design_records.hpp"

namespace tindrel::generation {

std::string format_problem_markdown(const extraction::ProblemExtraction& problem);
std::string build_debug_prompt(const generation::CodingSolution& previous,
                               const extraction::ProblemExtraction& problem);
std::string build_enhance_prompt(const generation::SystemDesignSolution& previous,
                                 const extraction::ProblemExtraction& problem);

// One list entry as "- entry": leading "- " and then "• " prefixes are dropped first.
std::string format_list_items(std::string_view entry);

}  // namespace tindrel::generation
