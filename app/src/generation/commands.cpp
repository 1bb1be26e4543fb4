#include "generation/commands.hpp"

namespace tindrel::generation {
using S = const std::string&;
using J = const nlohmann::json&;
core::Outcome generate_solution(desktop::AppHandle&, J, core::Mode, S, S, S, S, S) {
  return core::not_available("generate_solution");
}
core::Outcome debug_solution(desktop::AppHandle&, J, J, S, S, S) { return core::not_available("debug_solution"); }
core::Outcome enhance_solution(desktop::AppHandle&, J, J, S, S, S) { return core::not_available("enhance_solution"); }
}  // namespace tindrel::generation
