// Deepest nesting of a valid JSON text: where nlohmann's limit and the quick reader's are compared.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace tindrel::fuzz {

inline int json_nesting_depth(std::string_view text) {
  int depth = 0, deepest = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace tindrel::fuzz
