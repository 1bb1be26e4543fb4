#pragma once
// Well-formed UTF-8 (RFC 3629): no overlong forms, surrogates or code points above U+10FFFF.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tdrl_json/utf8.hpp"

namespace tindrel::core {

using tdrl_json::utf8_sequence_length;

struct Utf8Char {
  char32_t code_point = 0;
  std::size_t length = 0;
};

// The character whose well-formed sequence starts at `s[i]`.
std::optional<Utf8Char> decode_utf8_at(std::string_view s, std::size_t i);

bool valid_utf8(std::string_view s);

// Each byte as the character of the same number (ISO 8859-1).
std::string latin1_to_utf8(std::string_view bytes);

}  // namespace tindrel::core
