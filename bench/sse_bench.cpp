// Streamed-answer costs: parsing throughput of both providers' event streams, and the delay from
// an event being written to the socket to its text delta reaching the caller.
#include <benchmark/benchmark.h>
#include "loopback_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "providers/anthropic/client.hpp"
#include "tdrl_openai_client/client.hpp"

namespace {

using namespace tindrel;

// Size of the pieces fed to the parsers. It is unrelated to the event lengths, so a piece can end
// in the middle of an event.
constexpr std::size_t kPiece = 16 * 1024;

// Repeats whole events until `bytes` is reached, so the result can be longer by less than one
// event and ends on a complete one. The accented characters are JSON escapes here, unlike in
// openai_stream.
std::string claude_stream(std::size_t bytes) {
  std::string out;
  const std::string delta =
      "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\","
      "\"text\":\"def solve(nums): return sorted(set(nums)) \\u00e9\\u20ac \"}}\n\n";
  while (out.size() < bytes) out += delta;
  return out;
}

// The é and € are raw UTF-8 of two and three bytes, so a piece can end inside a character.
std::string openai_stream(std::size_t bytes) {
  std::string out;
  const std::string line =
      "data: {\"id\":\"chatcmpl-1\",\"object\":\"chat.completion.chunk\",\"created\":1,\"model\":\"gpt-4.1-nano\","
      "\"choices\":[{\"index\":0,\"delta\":{\"content\":\"def solve(nums): return sorted(set(nums)) é€ \"},\"finish_reason\":null}]}\n\n";
  while (out.size() < bytes) out += line;
  return out;
}

void BM_ClaudeSseParse(benchmark::State& state) {
  const std::string body = claude_stream(8 << 20);
  for (auto _ : state) {
    // Decoder and buffer live for one pass over the body: they must persist across its pieces, and
    // a new pass must not inherit what the last one left.
    core::http::Utf8StreamDecoder decoder;
    providers::anthropic::SseBuffer buffer;
    std::size_t text = 0;
    for (std::size_t i = 0; i < body.size(); i += kPiece) {
      // `substr` shortens the last piece to what remains. One piece can complete several events or
      // none, hence the inner loop that drains the buffer.
      buffer.append(decoder.decode(std::string_view(body).substr(i, kPiece)));
      while (auto e = buffer.parse_sse_event()) text += e->text.size();
    }
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ClaudeSseParse)->Unit(benchmark::kMillisecond);

void BM_OpenAiSseParse(benchmark::State& state) {
  const std::string body = openai_stream(8 << 20);
  for (auto _ : state) {
    core::http::Utf8StreamDecoder decoder;
    std::string buffer;
    std::vector<std::expected<tdrl_openai_client::StreamChunk, tdrl_openai_client::ClientError>> items;
    std::size_t count = 0;
    for (std::size_t i = 0; i < body.size(); i += kPiece) {
      tdrl_openai_client::parse_sse_chunks(buffer, decoder.decode(std::string_view(body).substr(i, kPiece)), items);
      count += items.size();
      // Emptied after each piece so that no item is counted twice.
      items.clear();
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_OpenAiSseParse)->Unit(benchmark::kMillisecond);

// An event that never ends, fed in 16 KB pieces up to the 16 MiB bound: each byte must be
// scanned once, not once per piece (which took minutes and a core before).
void BM_ClaudeSseEventWithoutEnd(benchmark::State& state) {
  const std::string piece(kPiece, 'x');
  std::int64_t total = 0;
  for (auto _ : state) {
    providers::anthropic::SseBuffer buffer;
    buffer.append("data: ");
    std::size_t fed = 0;
    while (!buffer.oversized()) {
      buffer.append(piece);
      // Parsing is tried after each piece, as a live reader would. Rescanning from the start each
      // time would cost 1 + 2 + … + 1024 pieces by the 16 MiB bound, about 8 GiB of scanning.
      benchmark::DoNotOptimize(buffer.parse_sse_event());
      fed += piece.size();
    }
    total += static_cast<std::int64_t>(fed);
  }
  state.SetBytesProcessed(total);
}
BENCHMARK(BM_ClaudeSseEventWithoutEnd)->Unit(benchmark::kMillisecond);

// Here the bound shows as parse_sse_chunks returning false, so the piece that ends the loop is not
// counted in `fed`.
void BM_OpenAiSseEventWithoutEnd(benchmark::State& state) {
  const std::string piece(kPiece, 'x');
  std::int64_t total = 0;
  for (auto _ : state) {
    std::string buffer = "data: ";
    std::vector<std::expected<tdrl_openai_client::StreamChunk, tdrl_openai_client::ClientError>> items;
    std::size_t fed = 0;
    while (tdrl_openai_client::parse_sse_chunks(buffer, piece, items)) fed += piece.size();
    total += static_cast<std::int64_t>(fed);
  }
  state.SetBytesProcessed(total);
}
BENCHMARK(BM_OpenAiSseEventWithoutEnd)->Unit(benchmark::kMillisecond);

// The server thread and the reader both take their instants from this one monotonic clock, so
// their difference is a true delay.
std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A one-connection loopback server that writes one event per millisecond, each carrying the
// instant it was written.
void serve_events(int listener, int events) {
  int conn = ::accept(listener, nullptr, nullptr);
  if (conn < 0) return;
  int one = 1;
  ::setsockopt(conn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // measure the client, not Nagle
  std::string request;
  char buf[4096];
  // The request head can arrive over several reads, so they are collected until the blank line
  // that ends it; a closed connection or an error also ends the loop.
  while (request.find("\r\n\r\n") == std::string::npos) {
    auto n = ::read(conn, buf, sizeof buf);
    if (n <= 0) break;
    request.append(buf, static_cast<std::size_t>(n));
  }
  // No length is announced: the client learns the end of the body from the close of the
  // connection.
  std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n";
  (void)!::write(conn, head.data(), head.size());
  for (int i = 0; i < events; ++i) {
    // The instant is taken while the event is built, just before the write, and travels as the
    // delta's text.
    std::string e = "event: content_block_delta\ndata: {\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"" +
                    std::to_string(now_ns()) + "\"}}\n\n";
    (void)!::write(conn, e.data(), e.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::close(conn);
}

// The figures of interest are the counters; the benchmark's own time covers whole streams of 500
// events at least 1 ms apart. Delays of all iterations are pooled: 3 × 500 give 1500, with p50 at
// index 750 and p99 at 1485.
void BM_DeltaDelay(benchmark::State& state) {
  constexpr int kEvents = 500;
  std::vector<double> delays;
  for (auto _ : state) {
    std::uint16_t port = 0;
    int listener = tindrel::bench::listen_on_loopback(port);
    // The socket is already listening, so the client can connect before the thread reaches
    // `accept`.
    std::thread server(serve_events, listener, kEvents);

    auto config = providers::anthropic::ClaudeConfig::create("k");
    config.base_url = "http://127.0.0.1:" + std::to_string(port) + "/v1";
    auto client = providers::anthropic::ClaudeClient::create(config).value();
    auto stream = providers::anthropic::claude_stream_message(client, "m", 1, std::nullopt, std::nullopt, {},
                                                              std::nullopt);
    while (stream) {
      auto item = stream->next();
      // Stops on an error, the outer check, or on the end of the stream, the inner one.
      if (!item || !*item) break;
      // Nanoseconds to microseconds: 250'000 ns becomes 250.0.
      delays.push_back(static_cast<double>(now_ns() - std::stoll((*item)->text)) / 1000.0);
    }
    // Joined before the listener is closed, because the thread uses it in `accept`.
    server.join();
    ::close(listener);
  }
  std::sort(delays.begin(), delays.end());
  // Without a single delta, indexing would read past the end of an empty vector.
  if (!delays.empty()) {
    state.counters["p50_us"] = delays[delays.size() / 2];
    state.counters["p99_us"] = delays[delays.size() * 99 / 100];
  }
}
BENCHMARK(BM_DeltaDelay)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
