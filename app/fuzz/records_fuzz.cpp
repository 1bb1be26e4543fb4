// Fuzz entry for the record readers, the data-URL decoder, the JSON cut-out and the answers read
// with their long string cut out. Built with the libFuzzer entry point; fuzz_driver.cpp runs it
// where libFuzzer is not available.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/base64.hpp"
#include "core/json/cut_string.hpp"
#include "core/json/events.hpp"
#include "core/json/value_text.hpp"
#include "extraction/data_url.hpp"
#include "extraction/debug_record.hpp"
#include "extraction/design_enhance_record.hpp"
#include "extraction/problem_record.hpp"
#include "generation/generated_solution.hpp"
#include "providers/anthropic/json_cutout.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// Whatever reads must write a reply that reads back equal, from text and from a value.
template <class Parse, class FromValue, class Write>
void round_trip(std::string_view text, Parse parse, FromValue from_value, Write write) {
  auto record = parse(text);
  if (!record) return;
  std::string reply = write(*record);
  auto again = parse(reply);
  require(again.has_value() && *again == *record);
  auto value = tindrel::core::json::parse_value(reply);
  require(value.has_value());
  auto from = from_value(*value);
  require(from.has_value() && *from == *record);
}

// Read with its longest string cut out, an answer replies as it does read whole, or not at all.
template <class Parse>
void through_cut(std::string_view text, Parse parse) {
  namespace gen = tindrel::generation;
  std::string answer(text);
  auto cut = tindrel::core::json::CutString::of(answer, 16);
  if (!cut) return;
  auto rest = parse(cut->rest());
  if (!rest) return;
  auto reply = cut->put_back(answer, gen::serialize_generated_solution(gen::GeneratedSolution{std::move(*rest)}));
  if (!reply) return;
  auto whole = parse(text);
  require(whole.has_value() && *reply == gen::serialize_generated_solution(gen::GeneratedSolution{std::move(*whole)}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  namespace ex = tindrel::extraction;
  namespace gen = tindrel::generation;

  round_trip(text, ex::parse_problem_extraction, ex::problem_extraction_from_value, ex::serialize_problem_extraction);
  round_trip(text, gen::parse_coding_solution, gen::coding_solution_from_value,
             [](const gen::CodingSolution& s) { return gen::serialize_generated_solution(s); });
  round_trip(text, gen::parse_system_design_solution, gen::system_design_solution_from_value,
             [](const gen::SystemDesignSolution& s) { return gen::serialize_generated_solution(s); });
  through_cut(text, gen::parse_coding_solution);
  through_cut(text, gen::parse_system_design_solution);
  if (auto d = ex::parse_debug_extraction(text)) {
    require(ex::parse_debug_extraction(ex::serialize_debug_extraction(*d)).value() == *d);
  }
  if (auto d = ex::parse_design_enhance_extraction(text)) {
    require(ex::parse_design_enhance_extraction(ex::serialize_design_enhance_extraction(*d)).value() == *d);
  }
  // Any parsed value goes through the argument path without failing unsoundly.
  if (auto value = tindrel::core::json::parse_value(text)) {
    (void)ex::problem_extraction_from_value(*value);
    (void)gen::system_design_solution_from_value(*value);
  }

  if (auto cut = tindrel::providers::anthropic::extract_json_from_response(text)) {
    require(tindrel::core::json::is_json_text(*cut));
    require(text.find(*cut) != std::string_view::npos);
  }

  if (auto url = ex::parse_data_url(text)) {
    auto payload = text.starts_with("data:") ? text.substr(text.find(',') + 1) : text;
    require(tindrel::core::base64::encode(url->bytes) == payload);
  }
  return 0;
}
