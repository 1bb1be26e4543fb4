// Fuzz target for the quick JSON reader and writer: on any text the quick reader accepts exactly
// what nlohmann's strict parser accepts (within the nesting limit) with the same value, and the
// quick writer writes what nlohmann writes. A difference aborts.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json/direct_dump.hpp"
#include "core/json/direct_parse.hpp"
#include "json_depth.hpp"

namespace {

bool long_digits(std::string_view text) {
  std::size_t run = 0;
  for (char c : text) {
    run = c >= '0' && c <= '9' ? run + 1 : 0;
    if (run >= 300) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tindrel::core::json;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto quick = parse_valid(text);
  auto slow = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  const bool accepted = !slow.is_discarded() && tindrel::fuzz::json_nesting_depth(text) < 128;
  if (quick && !accepted) std::abort();
  // A number out of the double's range (an exponent, or hundreds of digits) is left to nlohmann,
  // and so is a NUL byte, where nlohmann's reader stops as at the end ("1\0" is 1 to it), and a
  // leading byte order mark, which it skips.
  if (accepted && !quick && text.find_first_of("eE") == std::string_view::npos && !long_digits(text) &&
      text.find('\0') == std::string_view::npos && !text.starts_with("\xEF\xBB\xBF")) {
    std::abort();
  }
  if (quick && *quick != slow) std::abort();
  if (accepted) {
    for (bool ascii : {false, true}) {
      if (dump_compact(slow, ascii) != slow.dump(-1, ' ', ascii, nlohmann::json::error_handler_t::replace))
        std::abort();
    }
  }
  // Any bytes as a string value, valid UTF-8 or not.
  const nlohmann::json raw = std::string(text);
  for (bool ascii : {false, true}) {
    if (dump_compact(raw, ascii) != raw.dump(-1, ' ', ascii, nlohmann::json::error_handler_t::replace)) std::abort();
  }
  return 0;
}
