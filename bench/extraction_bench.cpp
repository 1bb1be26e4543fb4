// Cost of a screenshot extraction at the image limit: decoding the data URL, and one whole
// request (decode, encode again, write, send over loopback, read the answer) per provider.
#include <benchmark/benchmark.h>

#include <string>

#include "core/base64.hpp"
#include "extraction/data_url.hpp"
#include "extraction/request.hpp"
#include "fake_provider.hpp"
#include "providers/public_bases.hpp"
#include "tdrl_openai_client/client.hpp"

namespace {

using namespace tindrel;

const std::string& large_data_url() {
  static const std::string url = [] {
    std::string bytes(extraction::kMaxImageBytes, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) & 0xff);
    return "data:image/png;base64," + tdrl_openai_client::base64_encode(bytes);
  }();
  return url;
}

const std::string kRecord = R"({"problem_found":true,"title":"t","description":"d"})";

void BM_ParseDataUrlAtLimit(benchmark::State& state) {
  const auto& url = large_data_url();
  for (auto _ : state) {
    auto image = extraction::parse_data_url(url);
    benchmark::DoNotOptimize(image);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * url.size()));
}
BENCHMARK(BM_ParseDataUrlAtLimit)->Unit(benchmark::kMillisecond);

// The check every screenshot extraction makes before its request (no decoding): a 4 MB data URL,
// a 3840x2160 screen's, beside the byte-by-byte decoder's check of the same text.
const std::string& screen_data_url() {
  static const std::string url = [] {
    std::string bytes(3'150'000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) & 0xff);
    return "data:image/png;base64," + tdrl_openai_client::base64_encode(bytes);
  }();
  return url;
}

void BM_CheckScreenDataUrl(benchmark::State& state) {
  const auto& url = screen_data_url();
  for (auto _ : state) {
    auto image = extraction::check_data_url(url);
    benchmark::DoNotOptimize(image);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * url.size()));
}
BENCHMARK(BM_CheckScreenDataUrl)->Unit(benchmark::kMillisecond);

void BM_DecoderCheckOfScreenBase64(benchmark::State& state) {
  const std::string_view base64 = std::string_view(screen_data_url()).substr(22);
  for (auto _ : state) {
    auto size = core::base64::decoded_size(base64);
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * base64.size()));
}
BENCHMARK(BM_DecoderCheckOfScreenBase64)->Unit(benchmark::kMillisecond);

void BM_ScreenshotRequestAtLimit(benchmark::State& state) {
  const bool claude = state.range(0) == 1;
  fake_provider::FakeProvider fake;
  providers::point_public_bases_at({fake.base_url() + "/v1", fake.base_url() + "/v1", fake.base_url()});
  nlohmann::ordered_json answer;
  if (claude) {
    answer = {{"id", "m"},
              {"type", "message"},
              {"role", "assistant"},
              {"content", {{{"type", "text"}, {"text", kRecord}}}},
              {"model", "x"},
              {"stop_reason", "end_turn"},
              {"usage", {{"input_tokens", 1}, {"output_tokens", 1}}}};
    fake.script("/v1/messages", fake_provider::Reply::json(200, answer.dump()));
  } else {
    answer = {{"id", "c"},
              {"object", "chat.completion"},
              {"created", 1},
              {"model", "x"},
              {"choices",
               {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", kRecord}}}, {"finish_reason", "stop"}}}},
              {"usage", {{"prompt_tokens", 1}, {"completion_tokens", 1}, {"total_tokens", 2}}}};
    fake.script("/v1/chat/completions", fake_provider::Reply::json(200, answer.dump()));
  }
  const extraction::ExtractionSource source{extraction::ExtractionInput::Screenshot, large_data_url()};
  for (auto _ : state) {
    auto r = claude ? extraction::request_extraction<extraction::ProblemExtraction>("sk-ant-bench", source,
                                                                                    "claude-haiku-4-5", "English", "")
                    : extraction::request_extraction<extraction::ProblemExtraction>("sk-bench-0123456789abcdef", source,
                                                                                    "gpt-5.2", "English", "");
    if (!r) state.SkipWithError(r.error().c_str());
  }
}
// The fake keeps every request body, so the run is kept short.
BENCHMARK(BM_ScreenshotRequestAtLimit)->Arg(1)->Arg(0)->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace
