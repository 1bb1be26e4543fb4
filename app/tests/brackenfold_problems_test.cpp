#include "brackenfold/problems.hpp"

#include <gtest/gtest.h>

namespace tindrel::brackenfold {
namespace {

TEST(BrackenfoldProblems, ReadsRecordsAndDefaults) {
  auto m = parse_demo_manifest(R"(
system_design:
  - {id: url, title: URL, description: "Design it"}
coding:
  - id: 42
    title: ~
    description: |
      line one
      line two
    Title: ignored
    extra: {deep: [1, {a: [b, {c: d}]}], more: [[x]]}
    constraints: [one, "two"]
    examples:
      - {input: a, output: b}
      - {input: c, output: d, explanation: ""}
      - {input: e, output: f, explanation: ~}
      - {input: g, output: h, explanation: "null"}
      - {input: i, output: j, explanation: NULL}
      - input: k
        output: l
        explanation:
    test_cases:
      - {input: "1", expected_output: "2"}
  - id:
    title: t
    description: d
)");
  ASSERT_TRUE(m) << m.error();
  ASSERT_EQ(m->coding.size(), 2u);
  const CodingProblem& p = m->coding[0];
  EXPECT_EQ(p.id, "42");
  EXPECT_EQ(p.title, "~");
  EXPECT_EQ(p.description, "line one\nline two\n");
  EXPECT_EQ(p.constraints, (std::vector<std::string>{"one", "two"}));
  ASSERT_EQ(p.examples.size(), 6u);
  EXPECT_FALSE(p.examples[0].explanation);
  EXPECT_EQ(p.examples[1].explanation, "");
  EXPECT_FALSE(p.examples[2].explanation);
  EXPECT_EQ(p.examples[3].explanation, "null");
  EXPECT_FALSE(p.examples[4].explanation);
  EXPECT_FALSE(p.examples[5].explanation);
  ASSERT_EQ(p.test_cases.size(), 1u);
  EXPECT_EQ(p.test_cases[0].expected_output, "2");
  EXPECT_EQ(m->coding[1].id, "");
  EXPECT_TRUE(m->coding[1].constraints.empty() && m->coding[1].examples.empty() && m->coding[1].test_cases.empty());
  ASSERT_EQ(m->system_design.size(), 1u);
  EXPECT_EQ(m->system_design[0].title, "URL");

  for (const char* empty : {"coding: []\nsystem_design: []\n", "coding:\nsystem_design:\n"}) {
    auto e = parse_demo_manifest(empty);
    ASSERT_TRUE(e) << e.error();
    EXPECT_TRUE(e->coding.empty() && e->system_design.empty());
  }
}

TEST(BrackenfoldProblems, AliasesCopyAndMergeKeysMergeNothing) {
  auto m = parse_demo_manifest(R"(
coding: []
system_design:
  - &first {id: a, title: A, description: D}
  - *first
  - {<<: *first, id: b, title: B, description: E}
)");
  ASSERT_TRUE(m) << m.error();
  ASSERT_EQ(m->system_design.size(), 3u);
  EXPECT_EQ(m->system_design[1].id, "a");
  EXPECT_EQ(m->system_design[2].title, "B");

  auto merged = parse_demo_manifest(
      "coding: []\nsystem_design:\n  - &f {id: a, title: A, description: D}\n"
      "  - {<<: *f, title: B, description: E}\n");
  ASSERT_FALSE(merged);
  EXPECT_NE(merged.error().find("missing field `id`"), std::string::npos) << merged.error();
}

TEST(BrackenfoldProblems, StructuralErrors) {
  struct Case {
    std::string yaml;
    std::string expected;  // a part of the error text
  };
  const std::string design = "system_design: []\n";
  const std::vector<Case> cases{
      {"", "missing field `coding`"},
      {"# only a comment\n", "missing field `coding`"},
      {"coding: []\n", "missing field `system_design`"},
      {"coding: ~\n" + design, "invalid type: unit value, expected a sequence"},
      {"coding: {a: b}\n" + design, "expected a sequence"},
      {"- a\n", "expected struct DemoManifest"},
      {"~\n", "expected struct DemoManifest"},
      {"coding:\n  - ~\n" + design, "coding[0]: invalid type: unit value, expected struct CodingProblem"},
      {"coding:\n  -\n" + design, "coding[0]: missing field `id`"},
      {"coding:\n  - {id: a}\n" + design, "missing field `title`"},
      {"coding:\n  - {id: a, Title: x, description: d}\n" + design, "missing field `title`"},
      {"coding:\n  - {id: a, title: x, title: x, description: d}\n" + design, "duplicate field `title`"},
      {"coding:\n  - {id: [a], title: x, description: d}\n" + design,
       "coding[0].id: invalid type: sequence, expected a string"},
      {"coding:\n  - {id: a, title: x, description: d, examples: [x]}\n" + design,
       "coding[0].examples[0]: invalid type: string \"x\", expected struct DemoExample"},
      {"coding:\n  - {id: a, title: x, description: d, test_cases: [{input: i}]}\n" + design,
       "missing field `expected_output`"},
      {"coding:\n  - {id: a, title: x, description: d, examples: [{input: i, output: o, explanation: !!null x}]}\n" +
           design,
       "invalid value"},
      {"coding:\n  - {? [k] : v, id: a, title: x, description: d}\n" + design, "expected field identifier"},
      {"coding: []\nsystem_design:\n  - {id: a, title: t}\n", "system_design[0]: missing field `description`"},
      {"coding: []\nsystem_design: []\n---\n", "more than one document"},
      {"coding: []\nsystem_design: []\n---\ncoding: []\nsystem_design: []\n", "more than one document"},
      {"coding: *nowhere\nsystem_design: []\n", "unknown anchor"},
      {"coding: [\n", "line"},
  };
  for (const auto& c : cases) {
    auto m = parse_demo_manifest(c.yaml);
    ASSERT_FALSE(m) << c.yaml;
    EXPECT_NE(m.error().find(c.expected), std::string::npos) << c.yaml << "\n -> " << m.error();
  }
}

TEST(BrackenfoldProblems, ErrorsCarryTheirPosition) {
  auto m = parse_demo_manifest("coding:\n  - id: a\n    title: [x]\n    description: d\nsystem_design: []\n");
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error(), "coding[0].title: invalid type: sequence, expected a string at line 3 column 12");
}

}  // namespace
}  // namespace tindrel::brackenfold
