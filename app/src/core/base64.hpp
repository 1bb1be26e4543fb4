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

// The length of the text `bytes` bytes encode to.
constexpr std::size_t encoded_size(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

// Encodes bytes that come in pieces (a file's parts where they lie) straight to `out`, which has
// room for encoded_size of them all; the text is the same as of the pieces joined.
class Encoder {
 public:
  explicit Encoder(char* out) : out_(out) {}
  void add(std::span<const std::uint8_t> bytes);
  // Writes the last group with its padding; returns the end of the text.
  char* finish();

 private:
  char* out_;
  std::uint8_t carry_[2] = {0, 0};
  std::size_t carried_ = 0;
};

// The number of bytes the text decodes to, checking it completely without writing anything.
std::expected<std::size_t, std::string> decoded_size(std::string_view text);
std::expected<std::vector<std::uint8_t>, std::string> decode(std::string_view text);

}  // namespace tindrel::core::base64
