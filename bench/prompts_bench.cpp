// Rendering cost against the size of pasted text and of the template itself; both should grow
// linearly (see the reported complexity).
#include <string>

#include <benchmark/benchmark.h>

#include "prompts/builtin.hpp"
#include "prompts/render.hpp"

namespace {

using namespace tindrel::prompts;

// Pasted text made of placeholder look-alikes: the worst case for a renderer that rescans.
std::string hostile_text(std::size_t size) {
  const std::string unit = "{{text}} {{language}} {{schema}} {{{{ ";
  std::string text;
  while (text.size() < size) text += unit;
  // Cuts the last unit to reach the exact size, possibly inside a placeholder: for 800, 22 units
  // of 38 characters make 836, and the cut leaves an unclosed "{{" at the end.
  text.resize(size);
  return text;
}

// The look-alikes arrive here as the value of `text`, while the template stays fixed;
// BM_RenderLargeContent puts them in the template instead.
void BM_RenderExtractionUserText(benchmark::State& state) {
  const auto* t = *builtin_template(TemplateId::DebugExtractText);
  auto values = extraction_prompt_vars("English", "schema");
  values["text"] = hostile_text(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto out = render_template(t->user->content, t->meta.variables, values);
    benchmark::DoNotOptimize(out);
  }
  // Hands the input size to the library, which fits the measured times against it for the linear
  // estimate.
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
// The range runs through 800, 1024, 4096, 16384 and 51200: both ends and the powers of four
// between them.
BENCHMARK(BM_RenderExtractionUserText)->RangeMultiplier(4)->Range(800, 51200)->Arg(51200)->Complexity(benchmark::oN);

void BM_RenderLargeContent(benchmark::State& state) {
  const std::vector<VariableDoc> declared = {{"language", "", false, "English"}, {"text", "", true, std::nullopt}};
  // Its {{schema}} is neither declared nor given a value, so the renderer also meets unknown
  // names.
  const auto content = hostile_text(static_cast<std::size_t>(state.range(0)));
  const VariableMap values = {{"text", "pasted"}, {"language", "English"}};
  for (auto _ : state) {
    auto out = render_template(content, declared, values);
    benchmark::DoNotOptimize(out);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RenderLargeContent)->RangeMultiplier(4)->Range(800, 51200)->Arg(51200)->Complexity(benchmark::oN);

void BM_RenderDesignSystemPrompt(benchmark::State& state) {
  const auto* t = *builtin_template(TemplateId::DesignGenerateExplanatory);
  const auto values = design_prompt_vars("English", "Senior");
  for (auto _ : state) {
    auto out = render_template(t->system.content, t->meta.variables, values);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_RenderDesignSystemPrompt);

}  // namespace
