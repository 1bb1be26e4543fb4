// Cost of reading, writing and checking one settings document: every reader of the settings
// loads the file again, so these run on each command that needs a setting.
#include <benchmark/benchmark.h>

#include "settings/json_form.hpp"
#include "settings/validate.hpp"

namespace {

using namespace tindrel::settings;

void BM_DecodeSettingsText(benchmark::State& state) {
  const std::string text = write_pretty(default_settings());
  for (auto _ : state) benchmark::DoNotOptimize(decode_settings_text(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeSettingsText);

void BM_DecodeSettingsValue(benchmark::State& state) {
  const auto value = nlohmann::json::parse(write_compact(default_settings()));
  for (auto _ : state) benchmark::DoNotOptimize(decode_settings_value(value));
}
BENCHMARK(BM_DecodeSettingsValue);

void BM_WritePretty(benchmark::State& state) {
  const Settings s = default_settings();
  for (auto _ : state) benchmark::DoNotOptimize(write_pretty(s));
}
BENCHMARK(BM_WritePretty);

void BM_ValidateSettings(benchmark::State& state) {
  const Settings s = default_settings();
  for (auto _ : state) benchmark::DoNotOptimize(validate_settings(s));
}
BENCHMARK(BM_ValidateSettings);

}  // namespace
