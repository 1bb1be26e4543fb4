#include <gtest/gtest.h>

#include "platform/x11/text.hpp"

namespace tindrel::platform::x11 {
namespace {

constexpr const char* kFffd = "\xEF\xBF\xBD";

TEST(WindowTitleText, IllFormedUtf8BecomesReplacementCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e \xE6\x9D\xB1 \xF0\x9F\x8E\x89",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE6\x9D\xB1 \xF0\x9F\x8E\x89"},
      {"a\xFF"
       "b",
       std::string("a") + kFffd + "b"},
      {"\xC0\xAF", std::string(kFffd) + kFffd},                          // overlong "/"
      {"\xE0\x80\xAF", std::string(kFffd) + kFffd + kFffd},              // overlong, three bytes
      {"\xED\xA0\x80", std::string(kFffd) + kFffd + kFffd},              // a surrogate
      {"\xF4\x90\x80\x80", std::string(kFffd) + kFffd + kFffd + kFffd},  // above U+10FFFF
      {"end\xE6\x9D", std::string("end") + kFffd + kFffd},               // cut short
      {std::string("nul\0in", 6), std::string("nul\0in", 6)},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(utf8_or_replaced(in), out);
}

// Titles as old toolkits write them: ISO 2022 escapes between character sets.
TEST(WindowTitleText, CompoundTextIsDecoded) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain ascii", "plain ascii"},
      {"Caf\xE9", "Caf\xC3\xA9"},                                       // Latin-1 on the right at first
      {"\x1B-B\xB1\x1B-A\xE9", "\xC4\x85\xC3\xA9"},                     // Latin-2 ą, back to Latin-1 é
      {"\x1B-F\xE1\xE2 \x1B-L\xD0", "\xCE\xB1\xCE\xB2 \xD0\xB0"},       // Greek αβ, Cyrillic а
      {"\x1B$)B\xC6\xFC\xCB\xDC!", "\xE6\x97\xA5\xE6\x9C\xAC!"},        // JIS X 0208 on the right: 日本
      {"\x1B$(B\x46\x7C\x4B\x5C\x1B(B!", "\xE6\x97\xA5\xE6\x9C\xAC!"},  // the same on the left
      {"\x1B$)A\xC4\xE3\xBA\xC3", "\xE4\xBD\xA0\xE5\xA5\xBD"},          // GB 2312 你好
      {"\x1B$)C\xC7\xD1", "\xED\x95\x9C"},                              // KS C 5601 한
      {"a\x1B%G\xE2\x9C\x93\x1B%@b",
       "a\xE2\x9C\x93"
       "b"},                                            // a UTF-8 segment
      {"\x1B%/1\x80\x88koi8-r\x02\xC1z", "\xD0\xB0z"},  // named segment: KOI8-R а
      {"tab\tnew\nline\x07\x9B"
       "1]x",
       "tab\tnew\nlinex"},                  // BEL and a direction mark go
      {"\x1B$)B\xC6", "\xEF\xBF\xBD"},      // a character cut short
      {"\x1B$)Z\xC6\xFC", "\xEF\xBF\xBD"},  // a set nobody knows
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(compound_text_to_utf8(in), out) << in;
}

}  // namespace
}  // namespace tindrel::platform::x11
