// Decoding and writing large answers, Base64 of a screenshot-sized image, the JSON cut-out.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/base64.hpp"
#include "generation/generated_solution.hpp"
#include "providers/anthropic/json_cutout.hpp"

namespace {

// A design answer of roughly `deep_dives` × 1.3 KB.
std::string large_design_answer(int deep_dives) {
  // In these raw strings \n stays a backslash and an n, a JSON escape that the parser has to
  // decode.
  std::string text =
      R"({"id":"feed","title":"News feed","problem_statement":"Design a feed with **fan-out**.",)"
      R"("functional_requirements":["post","follow","read feed"],"data_model":"```yaml\nUser: id\n```",)"
      R"("api_design":"GET /feed","high_level_diagram":"flowchart TB\nA-->B","detailed_diagram":"flowchart TB\nA-->C",)"
      R"("deep_dives":[)";
  for (int i = 0; i < deep_dives; ++i) {
    // The comma goes before each element but the first, since JSON allows none after the last; 0
    // deep dives give an empty array.
    if (i) text += ',';
    text += R"({"title":"Fan-out on write vs read \u00e9","bottleneck":"Celebrity accounts with millions of followers )"
            R"(make write fan-out expensive; the timeline cache grows without bound.","options":[)";
    for (int j = 0; j < 4; ++j) {
      if (j) text += ',';
      text += R"({"name":"Hybrid fan-out","description":"Push for normal users, pull for celebrities, merged at read )"
              R"(time with a bounded heap.","tradeoff":"More read-path complexity and a second code path to test."})";
    }
    text += R"(],"chosen":"Hybrid, because it bounds both write amplification and read latency.",)"
            R"("residual_risk":"Hot partitions during viral events; mitigated by request coalescing."})";
  }
  text += "]}";
  return text;
}

// The text is built once, outside the timed loop, and the rate is over input bytes. The two sizes,
// 10 and 200 deep dives, show whether the cost per byte stays level.
void BM_ParseDesignAnswer(benchmark::State& state) {
  const std::string text = large_design_answer(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto r = tindrel::generation::parse_system_design_solution(text);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseDesignAnswer)->Arg(10)->Arg(200);

void BM_WriteDesignReply(benchmark::State& state) {
  const auto record = tindrel::generation::parse_system_design_solution(large_design_answer(200)).value();
  // The parsed record is converted once to the type the serializer takes, so the loop times
  // writing alone.
  const tindrel::generation::GeneratedSolution solution = record;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = tindrel::generation::serialize_generated_solution(solution);
    // The output's length is known only after a write; it is the same each time, so the last one
    // stands for all iterations in the rate.
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteDesignReply);

void BM_CutOutFencedAnswer(benchmark::State& state) {
  // The JSON has prose and a fence around it, and its data_model string holds ``` marks of its
  // own, so the first ``` after the opening fence is not the closing one.
  const std::string answer = "Here is the design:\n```json\n" + large_design_answer(200) + "\n```\nDone.";
  for (auto _ : state) {
    auto r = tindrel::providers::anthropic::extract_json_from_response(answer);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_CutOutFencedAnswer);

void BM_Base64Encode(benchmark::State& state) {
  // 10'485'760 bytes are 10 MiB, one more than a multiple of three, so the last group is
  // incomplete and the encoder's tail handling runs too.
  const std::string bytes(10'485'760, '\x5a');
  for (auto _ : state) {
    auto text = tindrel::core::base64::encode(bytes);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMillisecond);

void BM_Base64Decode(benchmark::State& state) {
  const std::string text = tindrel::core::base64::encode(std::string(10'485'760, '\x5a'));
  for (auto _ : state) {
    auto bytes = tindrel::core::base64::decode(text);
    benchmark::DoNotOptimize(bytes);
  }
  // This rate counts Base64 characters, about 4/3 of the decoded bytes, whereas BM_Base64Encode
  // counts raw bytes; the two rates are not in the same unit.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond);

}  // namespace
