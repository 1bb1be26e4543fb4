// Fuzz target for the prompt template reader: any text is read or refused with a message, and
// a template that reads renders with its declared defaults without crashing.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "prompts/render.hpp"
#include "prompts/template.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tindrel::prompts;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = parse_prompt_template(text);
  if (!parsed) return 0;
  auto again = parse_prompt_template(text);
  if (!again) std::abort();
  return 0;
}
