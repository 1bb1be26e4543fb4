// Delay from a delta leaving a loopback provider to its chunk event being emitted by the
// streamed solution call, for both providers, with deltas back to back, 1 ms, 30 ms and 250 ms
// apart, and a first delta after a pause of a second: median, p99 and worst. Also the time to
// first token the timed call reports against the instant the first delta really left.
#include <benchmark/benchmark.h>
#include "loopback_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "generation/solution_stream.hpp"
#include "generation/timed_stream.hpp"
#include "providers/public_bases.hpp"

namespace {

using namespace tindrel;

struct Shape {
  int deltas;
  std::chrono::milliseconds spacing;
  std::chrono::milliseconds first_pause{0};
  bool answer_object = false;  // each delta is "{}" (an answer the timed call accepts), not its instant
};

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Each delta's text is the instant it was written; the emit side subtracts it from its own.
class TimingApp : public desktop::AppHandle {
 public:
  std::shared_ptr<desktop::Window> get_window(std::string_view) override { return nullptr; }
  desktop::Result<void> emit(std::string_view, const nlohmann::json& payload) override {
    const auto at = now_ns();
    delays_us.push_back(static_cast<double>(at - std::stoll(payload.at("content").get<std::string>())) / 1000.0);
    return {};
  }
  desktop::Result<void> emit(std::string_view, const nlohmann::ordered_json&) override { return {}; }
  void exit(int) override {}
  std::vector<double> delays_us;
};

std::string delta_event(bool claude, std::int64_t stamp, bool answer_object) {
  const auto text = answer_object ? std::string("{}") : std::to_string(stamp);
  if (claude) {
    return "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":"
           "\"text_delta\",\"text\":\"" +
           text + "\"}}\n\n";
  }
  return "data: {\"id\":\"c\",\"object\":\"chat.completion.chunk\",\"created\":1,\"model\":\"m\",\"choices\":[{\"index\":0,"
         "\"delta\":{\"content\":\"" +
         text + "\"}}]}\n\n";
}

// One connection: reads the request, then writes the deltas in the given shape.
void serve(int listener, bool claude, Shape shape, std::int64_t* first_write_ns) {
  int conn = ::accept(listener, nullptr, nullptr);
  if (conn < 0) return;
  int one = 1;
  ::setsockopt(conn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::string request;
  char buf[8192];
  std::size_t body_needed = std::string::npos;
  while (true) {
    auto n = ::read(conn, buf, sizeof buf);
    if (n <= 0) break;
    request.append(buf, static_cast<std::size_t>(n));
    const auto head_end = request.find("\r\n\r\n");
    if (head_end == std::string::npos) continue;
    if (body_needed == std::string::npos) {
      auto at = request.find("Content-Length: ");
      if (at == std::string::npos) at = request.find("content-length: ");
      body_needed = at == std::string::npos ? 0 : std::stoul(request.substr(at + 16));
    }
    if (request.size() >= head_end + 4 + body_needed) break;
  }
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n";
  (void)!::write(conn, head.data(), head.size());
  std::this_thread::sleep_for(shape.first_pause);
  for (int i = 0; i < shape.deltas; ++i) {
    if (i > 0 && shape.spacing.count() > 0) std::this_thread::sleep_for(shape.spacing);
    const auto at = now_ns();
    if (i == 0 && first_write_ns) *first_write_ns = at;
    const auto e = delta_event(claude, at, shape.answer_object);
    (void)!::write(conn, e.data(), e.size());
  }
  if (!claude) (void)!::write(conn, "data: [DONE]\n\n", 14);
  ::close(conn);
}

void report(benchmark::State& state, std::vector<double> delays) {
  std::sort(delays.begin(), delays.end());
  if (delays.empty()) return;
  state.counters["deltas"] = static_cast<double>(delays.size());
  state.counters["median_us"] = delays[delays.size() / 2];
  state.counters["p99_us"] = delays[delays.size() * 99 / 100];
  state.counters["worst_us"] = delays.back();
}

std::string point_bases_at_loopback(int& listener) {
  std::uint16_t port = 0;
  listener = tindrel::bench::listen_on_loopback(port);
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/v1";
  providers::point_public_bases_at({base, base, base});
  return base;
}

void run(benchmark::State& state, bool claude, Shape shape) {
  std::vector<double> delays;
  for (auto _ : state) {
    int listener = -1;
    point_bases_at_loopback(listener);
    std::thread server(serve, listener, claude, shape, nullptr);

    TimingApp app;
    const generation::SolutionPrompt prompt{"system", "user", nlohmann::ordered_json::object(), "coding_solution"};
    (void)generation::stream_solution(app, "generate", claude ? models::Provider::Claude : models::Provider::OpenAI,
                                      claude ? "claude-sonnet-4-5" : "gpt-5.4", "k", prompt);
    server.join();
    ::close(listener);
    delays.insert(delays.end(), app.delays_us.begin(), app.delays_us.end());
  }
  report(state, std::move(delays));
}

// brackenfold's timed call: its reported time to first token minus the time the first delta
// really took to leave the provider (both from the start of the call).
void run_ttft(benchmark::State& state, bool claude, Shape shape) {
  std::vector<double> over;
  for (auto _ : state) {
    int listener = -1;
    point_bases_at_loopback(listener);
    std::int64_t first_write = 0;
    std::thread server(serve, listener, claude, shape, &first_write);
    const auto start = now_ns();
    auto timed = generation::stream_llm_timed("k", claude ? "claude-sonnet-4-5" : "gpt-5.4", "system", "user",
                                              "coding_solution", nlohmann::ordered_json::object());
    server.join();
    ::close(listener);
    if (!timed) {
      state.SkipWithError(timed.error().c_str());
      return;
    }
    over.push_back(static_cast<double>(timed->ttft.count() - (first_write - start)) / 1000.0);
  }
  report(state, std::move(over));
}

using std::chrono::milliseconds;
const Shape kBackToBack{2000, milliseconds(0)};
const Shape k1ms{2000, milliseconds(1)};
const Shape k30ms{100, milliseconds(30)};
const Shape k250ms{16, milliseconds(250)};
const Shape kAfterPause{1, milliseconds(0), milliseconds(1000)};
const Shape kTimedAnswer{1, milliseconds(0), milliseconds(1000), true};

void BM_ClaudeDeltaToChunkEvent_BackToBack(benchmark::State& s) { run(s, true, kBackToBack); }
void BM_OpenAiDeltaToChunkEvent_BackToBack(benchmark::State& s) { run(s, false, kBackToBack); }
void BM_ClaudeDeltaToChunkEvent_1ms(benchmark::State& s) { run(s, true, k1ms); }
void BM_OpenAiDeltaToChunkEvent_1ms(benchmark::State& s) { run(s, false, k1ms); }
void BM_ClaudeDeltaToChunkEvent_30ms(benchmark::State& s) { run(s, true, k30ms); }
void BM_OpenAiDeltaToChunkEvent_30ms(benchmark::State& s) { run(s, false, k30ms); }
void BM_ClaudeDeltaToChunkEvent_250ms(benchmark::State& s) { run(s, true, k250ms); }
void BM_OpenAiDeltaToChunkEvent_250ms(benchmark::State& s) { run(s, false, k250ms); }
void BM_ClaudeFirstDeltaAfter1sPause(benchmark::State& s) { run(s, true, kAfterPause); }
void BM_OpenAiFirstDeltaAfter1sPause(benchmark::State& s) { run(s, false, kAfterPause); }
void BM_ClaudeTimedCallTtftOverstatement(benchmark::State& s) { run_ttft(s, true, kTimedAnswer); }
void BM_OpenAiTimedCallTtftOverstatement(benchmark::State& s) { run_ttft(s, false, kTimedAnswer); }
BENCHMARK(BM_ClaudeDeltaToChunkEvent_BackToBack)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAiDeltaToChunkEvent_BackToBack)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClaudeDeltaToChunkEvent_1ms)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAiDeltaToChunkEvent_1ms)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClaudeDeltaToChunkEvent_30ms)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAiDeltaToChunkEvent_30ms)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClaudeDeltaToChunkEvent_250ms)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAiDeltaToChunkEvent_250ms)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClaudeFirstDeltaAfter1sPause)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAiFirstDeltaAfter1sPause)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClaudeTimedCallTtftOverstatement)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAiTimedCallTtftOverstatement)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
