#include "generation/commands.hpp"

namespace tindrel::generation {
using S = const std::string&;
using P = const extraction::ProblemExtraction&;
core::Outcome generate_solution(desktop::AppHandle&, P, core::Mode, S, S, S, S, S) {
  return core::not_available("generate_solution");
}
core::Outcome debug_solution(desktop::AppHandle&, const CodingSolution&, P, S, S, S) { return core::not_available("debug_solution"); }
core::Outcome enhance_solution(desktop::AppHandle&, const SystemDesignSolution&, P, S, S, S) { return core::not_available("enhance_solution"); }
}  // namespace tindrel::generation
