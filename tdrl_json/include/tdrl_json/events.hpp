#pragma once
// A JSON document as a flat list of events, from text (through nlohmann's SAX parser) or from an
// already parsed value. Decoders pull from the list; a syntax fault is kept as the last event so
// that a fault met earlier in reading order is reported first.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tdrl_json {

enum class Kind : std::uint8_t {
  null,
  boolean,
  integer,           // negative whole number (`i`)
  unsigned_integer,  // non-negative whole number (`u`)
  floating,          // number with fraction or exponent, or beyond 64 bits (`f`)
  string,            // `text`
  begin_object,      // from a value: member count in `u`
  key,               // `text`
  end_object,
  begin_array,  // from a value: element count in `u`
  end_array,
  end,    // end of input
  error,  // syntax fault or nesting too deep: message in `text`
};

struct Event {
  Kind kind = Kind::end;
  bool boolean = false;
  // The number of the kind (above); a document's events are kept all at once, so they stay small.
  union {
    std::int64_t i = 0;
    std::uint64_t u;
    double f;
  };
  std::string text;
  std::size_t offset = 0;  // bytes of the text read when the event was seen
};

// Objects and arrays nested this deep (the outermost counted) fail, with this fault.
inline constexpr int kNestingLimit = 128;
inline constexpr const char* kTooDeep = "recursion limit exceeded";

// How a syntax fault is told in its event: in this reader's words ("expected `,` or `}`"), or
// as "invalid JSON (<the parser's own text>)" for the callers whose complaints have always
// quoted the parser. The nesting fault and a byte-order mark read the same in both.
enum class FaultWording : std::uint8_t { own, parser };

// Strict: exactly one value with JSON white space around it; a leading byte-order mark fails.
std::vector<Event> events_from_text(std::string_view text, FaultWording wording = FaultWording::own);
std::vector<Event> events_from_value(const nlohmann::json& value);

}  // namespace tdrl_json

namespace tdrl_json {
// Whether the text is exactly one JSON value by the same rules, without keeping anything.
bool is_json_text(std::string_view text);
}  // namespace tdrl_json
