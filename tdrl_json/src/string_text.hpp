#pragma once
// One JSON string read from its text exactly as nlohmann's strict reader reads it (the same
// bytes accepted, the same value), with long runs of plain bytes copied in bulk.
#include <string>

namespace tdrl_json {

// `p` at the opening quote: appends the value to `out` and leaves `p` past the closing quote;
// false where nlohmann's reader would fail (`p` and `out` then hold no meaning).
bool read_string(const char*& p, const char* end, std::string& out);

// The same, keeping nothing: whether the string reads.
bool check_string(const char*& p, const char* end);

// `p` at the opening quote of a string that reads (check_string): writes its characters at `to`
// as the compact writer escapes the value (quotes not included) and gives the end of what it
// wrote. That is never longer than what it read, so `to` may be the text's own byte after the
// quote: the string is then rewritten in place.
char* rewrite_string(const char*& p, const char* end, char* to);

// `p` just past an opening quote: the first quote not escaped by a backslash, or `end`. A bound
// of the string's extent only; `read_string` tells whether it is well formed.
const char* closing_quote(const char* p, const char* end);

}  // namespace tdrl_json
