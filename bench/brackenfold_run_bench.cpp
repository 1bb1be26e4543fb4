// Wall-clock time of a whole demo run (6 + 24 answer files) when every model call takes 1 s:
// with the staggered starts and 4 permits it should take about ceil(30 / 4) s, not 30 s.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "brackenfold/library_steps.hpp"
#include "brackenfold/run.hpp"
#include "fake_provider.hpp"
#include "providers/public_bases.hpp"

namespace {

using namespace std::chrono_literals;
using namespace tindrel;

// Drops the progress lines, so a run prints nothing through its console.
class Silent final : public brackenfold::Console {
 public:
  void line(std::string_view) override {}
};

// Writes 6 coding and 24 design problems, 30 tasks in all. Doubled braces are literal ones to fmt.
std::filesystem::path make_problem_file(const std::filesystem::path& dir) {
  std::string yaml = "coding:\n";
  for (int i = 0; i < 6; ++i) yaml += fmt::format("  - {{id: c{}, title: C{}, description: d}}\n", i, i);
  yaml += "system_design:\n";
  for (int i = 0; i < 24; ++i) yaml += fmt::format("  - {{id: s{}, title: S{}, description: d}}\n", i, i);
  const auto path = dir / "demo_problems.yaml";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the run reads it.
  std::ofstream(path) << yaml;
  return path;
}

// Replaces every step with a stub that does next to no work, which leaves the sleep and the run's
// own scheduling as what is measured.
std::shared_ptr<brackenfold::AnswerSteps> one_second_calls() {
  auto steps = std::make_shared<brackenfold::AnswerSteps>();
  steps->render_prompt = [](core::Mode, std::string_view, std::string_view, std::string_view,
                            std::string_view) -> std::expected<std::string, std::string> { return "s"; };
  steps->format_problem = [](const brackenfold::CodingProblem&) { return std::string("u"); };
  steps->schema = [](std::string_view) { return nlohmann::ordered_json::object(); };
  steps->timed_call = [](const std::string&, const std::string&, const std::string&, const std::string&,
                         const std::string&,
                         nlohmann::ordered_json) -> std::expected<generation::TimedResponse, std::string> {
    // Blocks the calling thread, so calls overlap only as far as the run makes them from several
    // threads.
    std::this_thread::sleep_for(1s);
    return generation::TimedResponse{"{}", 100ms, 1s};
  };
  // Ignores both the mode and the text, so design tasks get the same object as coding ones.
  steps->parse = [](core::Mode, const std::string&) -> std::expected<nlohmann::ordered_json, std::string> {
    return nlohmann::ordered_json{{"type", "coding"}};
  };
  return steps;
}

// One whole run per iteration into a fresh folder, with `steps` answering the tasks.
void time_full_run(benchmark::State& state, std::shared_ptr<const brackenfold::AnswerSteps> steps) {
  // The process id keeps two benchmark processes out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / fmt::format("brackenfold_bench_{}", ::getpid());
  std::filesystem::create_directories(dir);
  brackenfold::Args args;
  args.manifest_path = make_problem_file(dir);
  args.output_dir = dir / "out";
  // The benchmark's `Arg` is the number of permits.
  args.concurrency = static_cast<std::uint64_t>(state.range(0));
  ::setenv("ANTHROPIC_API_KEY", "k", 1);
  ::setenv("OPENAI_API_KEY", "k", 1);
  // Model names and the date are fixed, so they do not depend on the machine or the day.
  const brackenfold::RunEnvironment env{std::make_shared<Silent>(), std::move(steps),
                                        [] {
                                          return brackenfold::DefaultModels{"claude-bench", "gpt-bench"};
                                        },
                                        [] { return std::string("2026-01-01"); }};
  for (auto _ : state) {
    // A failed run may end early and look fast, so it is marked as an error.
    if (brackenfold::run(args, env) != 0) state.SkipWithError("run failed");
  }
  // Printed beside the measured time: 30 / 4 = 7.5 gives 8 because calls last whole seconds, and
  // one permit gives 30.
  state.counters["ideal_s"] = std::ceil(30.0 / static_cast<double>(state.range(0)));
  // Benchmarks in one process share the folder name, so it must be gone before the next one
  // starts.
  std::filesystem::remove_all(dir);
}

void BM_FullRunOneSecondCalls(benchmark::State& state) { time_full_run(state, one_second_calls()); }

// The same through the real prompts, clients and records, every answer held back 1 s by the
// loopback fake provider.
void BM_FullRunFakeProvider(benchmark::State& state) {
  // Has to outlive the run, which sends its requests here.
  fake_provider::FakeProvider fake;
  // Must come before the run, so that the clients find the loopback addresses.
  providers::point_public_bases_at({fake.base_url() + "/v1", fake.base_url() + "/v1", fake.base_url()});
  const std::string coding =
      R"({"code":"x","complexity":{"time":"t","time_explanation":"","space":"s","space_explanation":""},"edge_cases":[],"assumptions":[],"explanation":[]})";
  // The answer arrives as a single delta. It is JSON carried as a string inside the event's JSON,
  // and `dump` does the escaping.
  fake.script("/v1/messages",
              fake_provider::Reply::delayed(
                  1s, fake_provider::Reply::sse(fake_provider::sse_event(
                          "content_block_delta", nlohmann::json{{"type", "content_block_delta"},
                                                                {"index", 0},
                                                                {"delta", {{"type", "text_delta"}, {"text", coding}}}}
                                                     .dump()))));
  const std::string design =
      R"({"id":"","title":"","problem_statement":"","functional_requirements":[],"non_functional_requirements":[],"out_of_scope":[],"capacity_estimation":[],"assumptions":[],"data_model":"","api_design":"","high_level_diagram":"","architecture_walkthrough":[],"deep_dives":[],"detailed_diagram":"","reliability_operations":[],"evolution_scaling":[]})";
  // The chat format needs a closing `[DONE]` event after the chunk.
  fake.script("/v1/chat/completions",
              fake_provider::Reply::delayed(
                  1s, fake_provider::Reply::sse(fake_provider::sse_data(nlohmann::json{
                                                    {"id", "c"},
                                                    {"object", "chat.completion.chunk"},
                                                    {"created", 1},
                                                    {"model", "m"},
                                                    {"choices", {{{"index", 0}, {"delta", {{"content", design}}}}}}}
                                                                            .dump()) +
                                                fake_provider::sse_data("[DONE]"))));
  time_full_run(state, brackenfold::library_steps());
}
BENCHMARK(BM_FullRunFakeProvider)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// One iteration, as a run takes seconds. Real time is needed because sleeping threads use hardly
// any CPU time. `Arg(1)` is the serial case to compare with.
BENCHMARK(BM_FullRunOneSecondCalls)->Arg(4)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
