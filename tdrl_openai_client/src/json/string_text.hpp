#pragma once
// One JSON string read from its text exactly as nlohmann's strict reader reads it (the same
// bytes accepted, the same value), with long runs of plain bytes copied in bulk.
#include <string>

namespace tdrl_openai_client::json {

// `p` at the opening quote: appends the value to `out` and leaves `p` past the closing quote;
// false where nlohmann's reader would fail (`p` and `out` then hold no meaning).
bool read_string(const char*& p, const char* end, std::string& out);

// `p` just past an opening quote: the first quote not escaped by a backslash, or `end`. A bound
// of the string's extent only; `read_string` tells whether it is well formed.
const char* closing_quote(const char* p, const char* end);

}  // namespace tdrl_openai_client::json
