// Cost of a screenshot's Base64 (1-4 MB) on the core's side of the bridge, beside a copy of the
// same bytes: reading the call message, wrapping the reply (with its text kept for the page, in
// the form in use and in the one read whole), and writing a request body that holds it
// (nlohmann's own reader and writer shown beside the ones in use).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "core/json/direct_dump.hpp"
#include "desktop/bridge_protocol.hpp"

namespace {

using namespace tindrel;

std::string base64_text(std::size_t size) {
  static constexpr char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s(size, 'A');
  std::uint32_t seed = 7;
  for (auto& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = chars[seed >> 26];
  }
  return s;
}

std::string call_message(std::size_t size) {
  return R"({"token":"t0k","cmd":"extract_problem","args":{"imageData":"data:image/png;base64,)" + base64_text(size) +
         R"(","model":"m","language":"Python","mode":"coding"}})";
}

std::size_t megabytes(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)) * 1'000'000; }

void BM_CopyFloor(benchmark::State& state) {
  const std::string text = call_message(megabytes(state));
  for (auto _ : state) {
    std::string copy(text.size(), '\0');
    std::memcpy(copy.data(), text.data(), text.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CopyFloor)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_ReadCallMessage(benchmark::State& state) {
  const std::string text = call_message(megabytes(state));
  for (auto _ : state) {
    auto call = desktop::parse_bridge_call(text, "t0k");
    benchmark::DoNotOptimize(call);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadCallMessage)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_ReadCallMessageNlohmann(benchmark::State& state) {
  const std::string text = call_message(megabytes(state));
  for (auto _ : state) {
    auto value = nlohmann::json::parse(text, nullptr, false);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadCallMessageNlohmann)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// The capture's reply as the command builds it, wrapped for the page.
void BM_WrapReply(benchmark::State& state) {
  const std::string data = base64_text(megabytes(state));
  for (auto _ : state) {
    state.PauseTiming();
    std::string reply;
    reply.reserve(data.size() + 96);
    reply += R"({"data":")";
    reply += data;
    reply += R"(","width":1920,"height":1080,"method":"fullscreen"})";
    state.ResumeTiming();
    auto envelope = desktop::reply_envelope(true, std::move(reply));
    benchmark::DoNotOptimize(envelope.data());
  }
}
BENCHMARK(BM_WrapReply)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// The same reply with its Base64 kept for the page to send back, as the bridge wraps a capture's:
// found where it lies and carried after the envelope (the reply itself is what is kept), or read
// out of the reply whole into a text of its own and left inside the envelope's JSON.
std::string capture_reply(const std::string& data) {
  return R"({"data":")" + data + R"(","width":1920,"height":1080,"method":"fullscreen"})";
}

void BM_KeepAndWrapReply(benchmark::State& state) {
  const std::string reply = capture_reply(base64_text(megabytes(state)));
  for (auto _ : state) {
    auto plain = desktop::plain_long_text_of(reply);
    if (!plain) state.SkipWithError("no plain long text");
    auto envelope = desktop::reply_envelope(reply, *plain, "1");
    benchmark::DoNotOptimize(envelope.data());
  }
}
BENCHMARK(BM_KeepAndWrapReply)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_KeepAndWrapReplyReadWhole(benchmark::State& state) {
  const std::string reply = capture_reply(base64_text(megabytes(state)));
  for (auto _ : state) {
    auto long_text = desktop::long_text_of(reply);
    if (!long_text) state.SkipWithError("no long text");
    auto envelope = desktop::reply_envelope(std::string(reply), "1", long_text->path);
    benchmark::DoNotOptimize(long_text->text.data());
    benchmark::DoNotOptimize(envelope.data());
  }
}
BENCHMARK(BM_KeepAndWrapReplyReadWhole)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

nlohmann::ordered_json request_body(std::size_t size) {
  return {{"model", "m"},
          {"max_tokens", 4096},
          {"messages",
           {{{"role", "user"},
             {"content",
              {{{"type", "image"},
                {"source", {{"type", "base64"}, {"media_type", "image/png"}, {"data", base64_text(size)}}}},
               {{"type", "text"}, {"text", "Extract the problem.\nReturn JSON."}}}}}}}};
}

void BM_WriteRequestBody(benchmark::State& state) {
  const auto body = request_body(megabytes(state));
  for (auto _ : state) {
    auto text = core::json::dump_compact(body);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_WriteRequestBody)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_WriteRequestBodyNlohmann(benchmark::State& state) {
  const auto body = request_body(megabytes(state));
  for (auto _ : state) {
    auto text = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_WriteRequestBodyNlohmann)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
