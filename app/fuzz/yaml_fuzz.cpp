// Fuzz target for the YAML reader and the two documents read with it: the model catalogue and the
// demo problem file. Besides not crashing, a text must read the same every time.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "brackenfold/problems.hpp"
#include "core/yaml/document.hpp"
#include "models/catalogue.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tindrel;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto first = core::yaml::parse(text);
  auto second = core::yaml::parse(text);
  if (first.has_value() != second.has_value()) std::abort();
  if (!first && first.error() != second.error()) std::abort();
  (void)models::parse_models_config(text);
  (void)brackenfold::parse_demo_manifest(text);
  return 0;
}
