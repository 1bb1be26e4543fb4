#include "extraction/commands.hpp"

namespace tindrel::extraction {
using S = const std::string&;
core::Outcome extract_problem(desktop::AppHandle&, S, S, S, S) { return core::not_available("extract_problem"); }
core::Outcome extract_problem_from_text(desktop::AppHandle&, S, S, S, S) {
  return core::not_available("extract_problem_from_text");
}
core::Outcome extract_debug(desktop::AppHandle&, S, S, S) { return core::not_available("extract_debug"); }
core::Outcome extract_debug_from_text(desktop::AppHandle&, S, S, S) { return core::not_available("extract_debug_from_text"); }
core::Outcome extract_design_enhance(desktop::AppHandle&, S, S, S) { return core::not_available("extract_design_enhance"); }
core::Outcome extract_design_enhance_from_text(desktop::AppHandle&, S, S, S) {
  return core::not_available("extract_design_enhance_from_text");
}
}  // namespace tindrel::extraction
