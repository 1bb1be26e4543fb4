// Serving the embedded front end as the web view asks for it: the entry page (decompression,
// nonces, policy header) and the largest script, from the table the build made for tindrel_app.
// Run after building tindrel_app; prints the table's size beside the figures.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "context/app_context.hpp"
#include "desktop/embedded/file_table.hpp"
#include "desktop/serving/serve.hpp"

namespace {

using namespace tindrel::desktop;

struct Loaded {
  std::string blob;
  embedded::EmbeddedFileTable table;
  std::string policy;
  std::string largest_script;
};

const Loaded& loaded() {
  static const Loaded l = [] {
    Loaded out;
    // Another table (say, one laid out from a larger front end) through the environment.
    const char* from_env = std::getenv("TINDREL_BENCH_WEB_TABLE");
    const char* path = from_env && *from_env ? from_env : TINDREL_WEB_TABLE;
    std::ifstream in(path, std::ios::binary);
    out.blob.assign(std::istreambuf_iterator<char>(in), {});
    auto t = embedded::EmbeddedFileTable::open({reinterpret_cast<const std::byte*>(out.blob.data()), out.blob.size()});
    if (!t) {
      std::fprintf(stderr, "no table at %s (build tindrel_app first): %s\n", path, t.error().c_str());
      std::exit(1);
    }
    out.table = *t;
    out.policy = tindrel::context::app_config().value().content_security_policy;
    std::uint32_t best = 0;
    std::size_t compressed = 0, raw = 0;
    for (std::uint32_t i = 0; i < out.table.size(); ++i) {
      auto f = out.table.at(i);
      compressed += f.compressed.size();
      raw += f.size;
      if (f.path.ends_with(".js") && f.size > best) {
        best = f.size;
        out.largest_script = std::string(f.path);
      }
    }
    std::fprintf(stderr,
                 "table: %u files, %zu bytes stored, %zu bytes served, blob %zu bytes; largest script %s (%u bytes)\n",
                 out.table.size(), compressed, raw, out.blob.size(), out.largest_script.c_str(), best);
    return out;
  }();
  return l;
}

void serve(benchmark::State& state, const std::string& path) {
  const auto& l = loaded();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto r = serving::serve_request(l.table, l.policy, path);
    bytes = r.body.size();
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["body_bytes"] = static_cast<double>(bytes);
}

void BM_ServeEntryPage(benchmark::State& state) { serve(state, "/"); }
void BM_ServeLargestScript(benchmark::State& state) { serve(state, loaded().largest_script); }

void BM_LookupOnly(benchmark::State& state) {
  const auto& l = loaded();
  for (auto _ : state) benchmark::DoNotOptimize(l.table.find(l.largest_script));
}

BENCHMARK(BM_ServeEntryPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServeLargestScript)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookupOnly);

}  // namespace
