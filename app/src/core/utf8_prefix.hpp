#pragma once
// Cutting UTF-8 text for previews in messages and logs without splitting a character.
#include <cstddef>
#include <string>
#include <string_view>

#include "tdrl_json/utf8.hpp"

namespace tindrel::core {

using tdrl_json::utf8_prefix_bytes;

// The first `max_chars` characters (code points), or the whole text when it has fewer.
inline std::string_view utf8_prefix_chars(std::string_view text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == max_chars) return text.substr(0, i);
    ++chars;
  }
  return text;
}

// Caller input quoted back in a message: its first characters, and "…" when there were more,
// so a reply stays small whatever the caller sent.
inline constexpr std::size_t kEchoedChars = 300;
inline std::string echoed(std::string_view input) {
  const std::string_view shown = utf8_prefix_chars(input, kEchoedChars);
  std::string out(shown);
  if (shown.size() < input.size()) out += "\u2026";
  return out;
}

}  // namespace tindrel::core
