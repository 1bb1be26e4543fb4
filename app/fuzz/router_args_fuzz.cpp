// Fuzz target for the readers of command arguments: any JSON the page could send is read or
// refused with the invalid-argument message, never a crash.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app_shell/args.hpp"
#include "core/json/value_text.hpp"
#include "extraction/problem_record.hpp"
#include "settings/json_form.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tindrel;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // As the bridge reads a call.
  auto value = core::json::parse_value(text);
  if (!value) return 0;
  const app_shell::Args args("fuzz_command", *value);
  for (std::string_view key : {"path", "contents", "mode", "transparency", "x", "enabled", "problem", "settings"}) {
    (void)args.text(key);
    (void)args.boolean(key);
    (void)args.i32(key);
    (void)args.u32(key);
    (void)args.u8(key);
    (void)args.mode(key);
    (void)args.record(key, extraction::problem_extraction_from_value);
    (void)args.record(key, [](const nlohmann::json& v) { return settings::decode_settings_value(v); });
  }
  return 0;
}
