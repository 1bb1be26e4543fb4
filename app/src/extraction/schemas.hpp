#pragma once
// The JSON schemas that hold extraction answers to the three record shapes. Each is built once
// per process on first use; every request takes its own copy. The compact notations are what
// the follow-up prompts show the model.
#include <string_view>

#include <nlohmann/json.hpp>

namespace tindrel::extraction {

nlohmann::ordered_json build_problem_extraction_schema();
nlohmann::ordered_json build_debug_extraction_schema();
nlohmann::ordered_json build_design_enhance_extraction_schema();

// Copies of the process-wide values, independent of them and of each other.
nlohmann::ordered_json problem_extraction_schema();
nlohmann::ordered_json debug_extraction_schema();
nlohmann::ordered_json design_enhance_extraction_schema();

inline constexpr std::string_view DEBUG_EXTRACTION_SCHEMA_TEXT =
    R"({"title": string?, "description": string?, "constraints": string[], "examples": [{"input": string, )"
    R"("output": string, "explanation": string?}], "test_cases": [{"input": string, "expected_output": string}], )"
    R"("user_code": string?, "language": string?, "error_messages": string[], "failing_tests": [{"input": string, )"
    R"("expected": string, "actual": string, "explanation": string?}], "stack_trace": string?, )"
    R"("context_notes": string[], "missing_info": string[], "inferred_parts": string[]})";

inline constexpr std::string_view DESIGN_ENHANCE_EXTRACTION_SCHEMA_TEXT =
    R"({"title": string?, "description": string?, "constraints": string[], "current_diagram": string?, )"
    R"("diagram_format": string?, "visible_components": string[], "interviewer_feedback": string[], )"
    R"("unmet_requirements": [{"requirement": string, "current_state": string, "expected_state": string, )"
    R"("suggested_fix": string?}], "discussion_notes": string[], "new_requirements": string[], )"
    R"("missing_info": string[], "inferred_parts": string[]})";

}  // namespace tindrel::extraction
