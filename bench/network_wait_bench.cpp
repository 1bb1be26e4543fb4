// Answer time of a small asynchronous command (dispatch to answer, through the router) on an
// idle program and while 32 provider calls hang on a provider that accepts and never answers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "../app/tests/support/fake_app.hpp"
#include "app_shell/router.hpp"
#include "fake_provider.hpp"
#include "providers/public_bases.hpp"

namespace {

using namespace tindrel;
using std::chrono::milliseconds;

// Times one command on the calling thread, from just before the dispatch, building of the JSON
// arguments included, until `wait` returns. The resolver is new for each call, so an earlier
// answer cannot end the wait.
double answer_us(const std::shared_ptr<testing::FakeApp>& app) {
  auto resolver = std::make_shared<testing::RecordingResolver>();
  const auto start = std::chrono::steady_clock::now();
  app_shell::dispatch_command(
      {"set_window_transparency", nlohmann::json{{"transparency", 3}}, app, app->window, resolver});
  (void)resolver->wait();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

void run(benchmark::State& state, int stalled_calls) {
  fake_provider::FakeProvider fake;
  // The reply is held back for 600'000 ms, ten minutes, so the key checks are still open while the
  // samples are taken.
  fake.script("/v1/models",
              fake_provider::Reply::delayed(milliseconds(600'000), fake_provider::Reply::json(200, "{}")));
  auto bases = providers::public_bases();
  // Only the OpenAI base is replaced. It must be in place before the first dispatch, and its "/v1"
  // makes the requests match the scripted path.
  bases.openai_api = fake.base_url() + "/v1";
  providers::point_public_bases_at(bases);
  auto app = std::make_shared<testing::FakeApp>();
  std::vector<std::shared_ptr<testing::RecordingResolver>> stalled;
  for (int i = 0; i < stalled_calls; ++i) {
    stalled.push_back(std::make_shared<testing::RecordingResolver>());
    app_shell::dispatch_command({"validate_openai_api_key", nlohmann::json{{"apiKey", "sk-0123456789abcdefghijklmn"}},
                                 app, app->window, stalled.back()});
  }
  while (fake.request_count("/v1/models") < static_cast<std::size_t>(stalled_calls))
    std::this_thread::sleep_for(milliseconds(1));

  // Sampling starts only once every stalled request has reached the fake; with 0 calls that holds
  // at once.
  std::vector<double> samples;
  for (auto _ : state) samples.push_back(answer_us(app));
  std::sort(samples.begin(), samples.end());
  // The indexes need sorted samples: of 500, the median is samples[250] and the 99th percentile
  // samples[495].
  state.counters["median_us"] = samples[samples.size() / 2];
  state.counters["p99_us"] = samples[samples.size() * 99 / 100];
  state.counters["worst_us"] = samples.back();
  int answered = 0;
  for (auto& r : stalled) answered += r->answers();
  state.counters["stalled_answered"] = answered;  // 0: the stalls were in flight throughout
  // The answers are counted before the stop and waited for after it; waiting first would sit out
  // the scripted delay.
  fake.stop();
  for (auto& r : stalled) (void)r->wait();
}

void BM_SmallCommandIdle(benchmark::State& s) { run(s, 0); }
void BM_SmallCommandUnder32StalledCalls(benchmark::State& s) { run(s, 32); }
// A fixed count gives both cases the same percentile indexes.
BENCHMARK(BM_SmallCommandIdle)->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmallCommandUnder32StalledCalls)->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace
