#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/embedded_resources.hpp"
#include "generation/generated_solution.hpp"
#include "generation/solution_schemas.hpp"

namespace gen = tindrel::generation;

namespace {

struct Case {
  const char* text;
  const char* outcome;  // the written reply, or the exact complaint
};

std::string coding_outcome(const char* text) {
  auto r = gen::parse_coding_solution(text);
  return r ? gen::serialize_generated_solution(*r) : r.error();
}

std::string design_outcome(const char* text) {
  auto r = gen::parse_system_design_solution(text);
  return r ? gen::serialize_generated_solution(*r) : r.error();
}

#define COMPLEXITY \
  R"("complexity":{"time":"linear","time_explanation":"one pass","space":"constant","space_explanation":"none"})"
constexpr const char* kCodingReply =
    R"({"type":"coding","code":"x","complexity":{"time":"linear","time_explanation":"one pass","space":"constant","space_explanation":"none"},"edge_cases":[],"assumptions":[],"explanation":[]})";

class CodingAnswer : public ::testing::TestWithParam<Case> {};
TEST_P(CodingAnswer, ReadsOrNamesTheFault) { EXPECT_EQ(coding_outcome(GetParam().text), GetParam().outcome); }

INSTANTIATE_TEST_SUITE_P(
    Cases, CodingAnswer,
    ::testing::Values(
        Case{R"({"code":"x",)" COMPLEXITY "}", kCodingReply},
        Case{R"( {"code":"x",)" COMPLEXITY "}\r\n\n ", kCodingReply},
        Case{
            R"({"code":"x",)" COMPLEXITY R"(,"explanation":["e"],"edge_cases":["c"],"assumptions":["a"]})",
            R"({"type":"coding","code":"x","complexity":{"time":"linear","time_explanation":"one pass","space":"constant","space_explanation":"none"},"edge_cases":["c"],"assumptions":["a"],"explanation":["e"]})"},
        Case{kCodingReply, kCodingReply},
        Case{
            R"({"code":"","complexity":{"time":"","time_explanation":"","space":"","space_explanation":""}})",
            R"({"type":"coding","code":"","complexity":{"time":"","time_explanation":"","space":"","space_explanation":""},"edge_cases":[],"assumptions":[],"explanation":[]})"},
        Case{R"(["x",["linear","one pass","constant","none"]])", kCodingReply},
        Case{R"(["x"])", "invalid length 1, expected struct CodingSolution with 5 elements at line 1 column 5"},
        Case{R"(["x",["linear"]])",
             "invalid length 1, expected struct ComplexityAnalysis with 4 elements at line 1 column 15"},
        Case{R"(["x",["a","b","c","d"],[],[],[],[]])", "trailing characters at line 1 column 33"},
        Case{R"({"code":"x","edge_cases":null,)" COMPLEXITY "}",
             "invalid type: null, expected a sequence at line 1 column 29"},
        Case{R"({"code":null})", "invalid type: null, expected a string at line 1 column 12"},
        Case{R"({"code":"x","complexity":null})",
             "invalid type: null, expected struct ComplexityAnalysis at line 1 column 29"},
        Case{R"({"code":"x","complexity":{"time":"t"}})", "missing field `time_explanation` at line 1 column 37"},
        Case{R"({"complexity":{}})", "missing field `time` at line 1 column 16"},
        Case{R"({"Code":"x",)" COMPLEXITY "}", "missing field `code` at line 1 column 119"},
        Case{R"({"code":"x","code":"x"})", "duplicate field `code` at line 1 column 18"},
        Case{R"({"code":"x",)" COMPLEXITY "} Hope this helps!", "trailing characters at line 1 column 121"},
        Case{R"({"code":"x","edge_cases":[1])", "invalid type: integer `1`, expected a string at line 1 column 28"},
        Case{R"({"code":"x","complexity":{"time":"linear","time_expl)",
             "EOF while parsing a string at line 1 column 52"},
        Case{R"({"code":"x","complexity":{"time":"linear")", "EOF while parsing an object at line 1 column 41"},
        Case{"true", "invalid type: boolean `true`, expected struct CodingSolution at line 1 column 4"}));

TEST(CodingAnswerArgument, ReplySentBackReadsTheSame) {
  const char* answer = R"({"explanation":["e"],"code":"x",)" COMPLEXITY
                       R"(,"edge_cases":["c"],"extra":{"deep":[1,[2]]}})";
  auto first = gen::parse_coding_solution(answer);
  ASSERT_TRUE(first.has_value()) << first.error();
  auto back = gen::coding_solution_from_value(nlohmann::json::parse(gen::serialize_generated_solution(*first)));
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(*back, *first);
  EXPECT_EQ(gen::coding_solution_from_value(nlohmann::json::parse(R"(["x",["a","b","c","d"],[],[],[],[]])")).error(),
            "invalid length 6, expected fewer elements in array");
  EXPECT_EQ(gen::coding_solution_from_value(nlohmann::json::parse(R"({"code":"x"})")).error(),
            "missing field `complexity`");
}

#define DESIGN_REQUIRED \
  R"("id":"i","title":"t","problem_statement":"p","data_model":"m","api_design":"a","high_level_diagram":"h","detailed_diagram":"d")"
constexpr const char* kDesignReply =
    R"({"type":"system_design","id":"i","title":"t","problem_statement":"p","functional_requirements":[],"non_functional_requirements":[],"out_of_scope":[],"capacity_estimation":[],"assumptions":[],"data_model":"m","api_design":"a","high_level_diagram":"h","architecture_walkthrough":[],"deep_dives":[],"detailed_diagram":"d","reliability_operations":[],"evolution_scaling":[]})";

class DesignAnswer : public ::testing::TestWithParam<Case> {};
TEST_P(DesignAnswer, ReadsOrNamesTheFault) { EXPECT_EQ(design_outcome(GetParam().text), GetParam().outcome); }

INSTANTIATE_TEST_SUITE_P(
    Cases, DesignAnswer,
    ::testing::Values(
        Case{"{" DESIGN_REQUIRED "}", kDesignReply}, Case{kDesignReply, kDesignReply},
        Case{
            "{" DESIGN_REQUIRED
            R"(,"deep_dives":[{"title":"c","bottleneck":"b","chosen":"x","residual_risk":"r"},{"title":"d","bottleneck":"b","options":[{"name":"n","description":"s","tradeoff":"t"},["n2","s2","t2"]],"chosen":"x","residual_risk":"r"}],"reliability_operations":[{"component":"c","sli":"p99 — latency","slo":"<1s","mitigation":"m"}],"evolution_scaling":[["10x","db","shard"]]})",
            R"({"type":"system_design","id":"i","title":"t","problem_statement":"p","functional_requirements":[],"non_functional_requirements":[],"out_of_scope":[],"capacity_estimation":[],"assumptions":[],"data_model":"m","api_design":"a","high_level_diagram":"h","architecture_walkthrough":[],"deep_dives":[{"title":"c","bottleneck":"b","options":[],"chosen":"x","residual_risk":"r"},{"title":"d","bottleneck":"b","options":[{"name":"n","description":"s","tradeoff":"t"},{"name":"n2","description":"s2","tradeoff":"t2"}],"chosen":"x","residual_risk":"r"}],"detailed_diagram":"d","reliability_operations":[{"component":"c","sli":"p99 — latency","slo":"<1s","mitigation":"m"}],"evolution_scaling":[{"inflection_point":"10x","current_limitation":"db","evolution":"shard"}]})"},
        Case{
            R"({"id":"i","title":"t","problem_statement":"p","data_model":"m","api_design":"a","high_level_diagram":"h"})",
            "missing field `detailed_diagram` at line 1 column 105"},
        Case{R"({"id":"i","problem_statement":"p","api_design":"a","high_level_diagram":"h","detailed_diagram":"d"})",
             "missing field `title` at line 1 column 99"},
        Case{"{" DESIGN_REQUIRED R"(,"deep_dives":null})",
             "invalid type: null, expected a sequence at line 1 column 145"},
        Case{"{" DESIGN_REQUIRED R"(,"capacity_estimation":"1M users"})",
             "invalid type: string \"1M users\", expected a sequence at line 1 column 160"},
        Case{
            "{" DESIGN_REQUIRED
            R"(,"deep_dives":[{"title":"c","bottleneck":"b","options":[{"name":"n","description":"s"}],"chosen":"x","residual_risk":"r"}]})",
            "missing field `tradeoff` at line 1 column 213"},
        Case{"{" DESIGN_REQUIRED R"(,"ID":"x","Title":{"nested":[1,2,{"a":null}]}})", kDesignReply},
        Case{R"({"id":"i","id":"i"})", "duplicate field `id` at line 1 column 14"},
        Case{"{" DESIGN_REQUIRED "}\nThat's the design.", "trailing characters at line 2 column 1"},
        Case{R"(["i","t","p",[],[],[],[],[],"m","a","h",[],[]])",
             "invalid length 13, expected struct SystemDesignSolution with 16 elements at line 1 column 46"},
        Case{R"(["i","t","p",[],[],[],[],[],"m","a","h",[],[],"d"])", kDesignReply},
        Case{R"(["i","t","p",[],[],[],[],[],"m","a","h",[],[],"d",[],[],[]])",
             "trailing characters at line 1 column 57"},
        Case{R"(["i","t","p",[],[],[],[],[],"m","a","h",[],[],"d",[],[],])", "trailing comma at line 1 column 57"},
        Case{"{" DESIGN_REQUIRED R"(,"reliability_operations":[["c","s","o"]]})",
             "invalid length 3, expected struct ReliabilityOp with 4 elements at line 1 column 167"},
        Case{R"({"id":"i","title":"t","problem_statement":"p","data_model":"m","api_design)",
             "EOF while parsing a string at line 1 column 74"},
        Case{"[1]", "invalid type: integer `1`, expected a string at line 1 column 3"}));

TEST(DesignAnswerArgument, TaggedReplyReadsBackAndTextsStayByteExact) {
  const char* answer = "{" DESIGN_REQUIRED
                       R"(,"title":"t","functional_requirements":["Ünïcode ✓ \"q\" \\ \u0001 \t"]})";
  auto dup = gen::parse_system_design_solution(answer);
  ASSERT_FALSE(dup.has_value());  // title twice
  const char* good =
      R"({"id":"i","title":"Ünïcode ✓ \"q\" \\ \u0001 \t \b \f","problem_statement":"p","data_model":"m","api_design":"a","high_level_diagram":"h","detailed_diagram":"d"})";
  auto first = gen::parse_system_design_solution(good);
  ASSERT_TRUE(first.has_value()) << first.error();
  std::string reply = gen::serialize_generated_solution(*first);
  EXPECT_NE(reply.find(R"("title":"Ünïcode ✓ \"q\" \\ \u0001 \t \b \f")"), std::string::npos) << reply;
  auto back = gen::system_design_solution_from_value(nlohmann::json::parse(reply));
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(*back, *first);
  EXPECT_EQ(gen::system_design_solution_from_value(nlohmann::json::parse(R"({"id":"i"})")).error(),
            "missing field `title`");
}

TEST(SolutionSchemas, EmbeddedDocumentsAsStoredAndCopiedPerRequest) {
  struct C {
    const char* file;
    std::expected<nlohmann::ordered_json, std::string> (*copy)();
    std::size_t bytes;
  };
  for (auto [file, copy, bytes] :
       {C{"schemas/coding_solution.json", gen::coding_solution_schema, 1802},
        C{"schemas/coding_solution_clean.json", gen::coding_solution_clean_schema, 1118},
        C{"schemas/system_design_solution.json", gen::system_design_solution_schema, 6065}}) {
    auto stored = tindrel::resources::find(file);
    ASSERT_TRUE(stored.has_value()) << file;
    EXPECT_EQ(stored->size(), bytes) << file;
    EXPECT_TRUE(stored->ends_with("}\r\n")) << file;
    EXPECT_EQ(stored->find('\n'), stored->find("\r\n") + 1) << file;
    auto schema = copy();
    ASSERT_TRUE(schema.has_value()) << schema.error();
    EXPECT_EQ(schema->dump(), nlohmann::ordered_json::parse(*stored).dump()) << file;
    (*schema)["properties"].erase("code");
    EXPECT_EQ(copy()->dump(), nlohmann::ordered_json::parse(*stored).dump()) << file;
  }
  auto coding = gen::coding_solution_schema().value();
  std::vector<std::string> order;
  for (auto& [k, v] : coding["properties"].items()) order.push_back(k);
  EXPECT_EQ(order, (std::vector<std::string>{"code", "complexity", "explanation", "edge_cases", "assumptions"}));
  EXPECT_EQ(coding["required"], nlohmann::ordered_json(order));
  EXPECT_EQ(gen::coding_solution_clean_schema().value()["properties"]["complexity"],
            coding["properties"]["complexity"]);
  auto design = gen::system_design_solution_schema().value();
  EXPECT_EQ(design["properties"].size(), 16u);
  EXPECT_EQ(design["properties"]["reliability_operations"]["items"]["properties"]["sli"]["description"],
            "Service Level Indicator \u2014 the metric being measured");
}

TEST(SolutionSchemas, ConcurrentFirstUsersGetEqualCopies) {
  std::vector<std::string> seen(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = gen::system_design_solution_schema().value().dump(); });
  }
  for (auto& t : threads) t.join();
  for (const auto& s : seen) EXPECT_EQ(s, seen[0]);
}

TEST(SolutionSchemas, AnswersConformingToTheSchemasAreRead) {
  // A clean answer has only code and complexity and is replied with three empty lists.
  auto clean = gen::parse_coding_solution(R"({"code":"x",)" COMPLEXITY "}");
  ASSERT_TRUE(clean.has_value());
  EXPECT_EQ(gen::serialize_generated_solution(*clean), kCodingReply);
}

}  // namespace
