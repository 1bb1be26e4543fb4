// Delay from a delta leaving a loopback provider to its chunk event being emitted by the
// streamed solution call, for both providers over a long stream: median and worst.
#include "loopback_listener.hpp"
#include <benchmark/benchmark.h>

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

#include "core/http/public_bases.hpp"
#include "generation/solution_stream.hpp"

namespace {

using namespace tindrel;

constexpr int kDeltas = 2000;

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

std::string delta_event(bool claude, std::int64_t stamp) {
  const auto text = std::to_string(stamp);
  if (claude) {
    return "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":"
           "\"text_delta\",\"text\":\"" + text + "\"}}\n\n";
  }
  return "data: {\"id\":\"c\",\"object\":\"chat.completion.chunk\",\"created\":1,\"model\":\"m\",\"choices\":[{\"index\":0,"
         "\"delta\":{\"content\":\"" + text + "\"}}]}\n\n";
}

// One connection: reads the request, then writes one delta per millisecond.
void serve(int listener, bool claude) {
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
  for (int i = 0; i < kDeltas; ++i) {
    const auto e = delta_event(claude, now_ns());
    (void)!::write(conn, e.data(), e.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!claude) (void)!::write(conn, "data: [DONE]\n\n", 14);
  ::close(conn);
}

void run(benchmark::State& state, bool claude) {
  std::vector<double> delays;
  for (auto _ : state) {
    std::uint16_t port = 0;
    int listener = tindrel::bench::listen_on_loopback(port);
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/v1";
    core::http::point_public_bases_at({base, base, base});
    std::thread server(serve, listener, claude);

    TimingApp app;
    const generation::SolutionPrompt prompt{"system", "user", nlohmann::ordered_json::object(), "coding_solution"};
    (void)generation::stream_solution(app, "generate", claude ? "claude" : "openai",
                                      claude ? "claude-sonnet-4-5" : "gpt-5.4", "k", prompt);
    server.join();
    ::close(listener);
    delays.insert(delays.end(), app.delays_us.begin(), app.delays_us.end());
  }
  std::sort(delays.begin(), delays.end());
  if (!delays.empty()) {
    state.counters["deltas"] = static_cast<double>(delays.size());
    state.counters["median_us"] = delays[delays.size() / 2];
    state.counters["p99_us"] = delays[delays.size() * 99 / 100];
    state.counters["worst_us"] = delays.back();
  }
}

void BM_ClaudeDeltaToChunkEvent(benchmark::State& state) { run(state, true); }
void BM_OpenAiDeltaToChunkEvent(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_ClaudeDeltaToChunkEvent)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAiDeltaToChunkEvent)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
