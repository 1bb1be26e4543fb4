#pragma once
// The records of demo_problems.yaml and their strict reader.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tindrel::brackenfold {

struct DemoExample {
  std::string input;
  std::string output;
  std::optional<std::string> explanation;
};

struct DemoTestCase {
  std::string input;
  std::string expected_output;
};

struct CodingProblem {
  std::string id;
  std::string title;
  std::string description;
  std::vector<std::string> constraints;
  std::vector<DemoExample> examples;
  std::vector<DemoTestCase> test_cases;
};

struct DesignProblem {
  std::string id;
  std::string title;
  std::string description;
};

struct DemoManifest {
  std::vector<CodingProblem> coding;
  std::vector<DesignProblem> system_design;
};

// The whole file text; on failure the YAML reader's message with path and position.
std::expected<DemoManifest, std::string> parse_demo_manifest(std::string_view text);

}  // namespace tindrel::brackenfold
