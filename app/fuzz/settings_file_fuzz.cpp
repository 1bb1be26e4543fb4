// Fuzz target for the settings.json reader. Besides not crashing, every text that reads must
// read the same from its parsed value, and what is written from it must read back unchanged.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/json/value_text.hpp"
#include "settings/json_form.hpp"

namespace {
// Keeps the failing input beside the run for a regression case.
[[noreturn]] void fail(std::string_view input, const char* what) {
  (void)input;  // the driver keeps the input that aborted
  std::fprintf(stderr, "fuzz_settings_file: %s\n", what);
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tindrel::settings;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = decode_settings_text(text);
  if (!read) return 0;
  auto parsed = tindrel::core::json::parse_value(text);
  if (!parsed) fail(text, "read a text that the parser refuses");
  auto from_value = decode_settings_value(*parsed);
  if (!from_value || !(*from_value == *read)) fail(text, "the parsed value reads differently");
  auto written = write_pretty(*read);
  auto again = decode_settings_text(written);
  if (!again || !(*again == *read) || write_pretty(*again) != written)
    fail(text, "the written document does not read back");
  return 0;
}
