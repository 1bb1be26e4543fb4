#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding). Decoding is strict: only alphabet
// characters, canonical padding, zero leftover bits; its messages are the user-facing ones
// ("Invalid symbol 58, offset 4.", "Invalid input length: 5", "Invalid last symbol 66, offset 2.",
// "Invalid padding").
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tindrel::core::base64 {

std::string encode(std::span<const std::uint8_t> bytes);
std::string encode(std::string_view bytes);

// The number of bytes the text decodes to, checking it completely without writing anything.
std::expected<std::size_t, std::string> decoded_size(std::string_view text);
std::expected<std::vector<std::uint8_t>, std::string> decode(std::string_view text);

}  // namespace tindrel::core::base64
