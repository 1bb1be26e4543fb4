/*
 * Checks the UTF-8 decoder and the Latin-1 converter against byte strings written out by hand. The
 * table ties the two per-position functions together: the sequence length is 0 exactly where
 * decoding gives nothing, and elsewhere both report the same length.
 */
#include "core/utf8.hpp"

#include <gtest/gtest.h>

namespace tindrel::core {
namespace {

TEST(Utf8Sequence, LengthAtEachStart) {
  struct Case {
    std::string text;
    // A length of 0 means that no well-formed sequence starts at byte offset `at`.
    std::size_t at, length;
  };
  const Case cases[] = {
      {"a", 0, 1},
      {std::string("\0", 1), 0, 1},
      {"\xC2\x80", 0, 2},
      {"\xDF\xBF", 0, 2},
      {"\xE0\xA0\x80", 0, 3},
      {"\xED\x9F\xBF", 0, 3},  // the last before the surrogates
      {"\xEF\xBF\xBF", 0, 3},
      {"\xF0\x90\x80\x80", 0, 4},
      {"\xF4\x8F\xBF\xBF", 0, 4},  // U+10FFFF
      {"x\xC3\xA9", 1, 2},
      {"\xC3\xA9", 1, 0},  // a continuation byte alone
      {"\xC0\xAF", 0, 0},  // overlong
      {"\xC1\xBF", 0, 0},
      {"\xE0\x9F\xBF", 0, 0},
      {"\xF0\x8F\xBF\xBF", 0, 0},
      {"\xED\xA0\x80", 0, 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},
      {"\xFF", 0, 0},
      {"\xE2\x82", 0, 0},  // cut short
      {"\xE2\x82"
       "A",
       0, 0},
      {"\xF0\x9F\x98"
       "A",
       0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_sequence_length(c.text, c.at), c.length) << testing::PrintToString(c.text);
    const auto decoded = decode_utf8_at(c.text, c.at);
    EXPECT_EQ(decoded.has_value(), c.length != 0);
    if (decoded) {
      EXPECT_EQ(decoded->length, c.length);
    }
  }
  // The table compares lengths only, so decoded values are checked here: E2 82 AC gives 0x2000 +
  // 0x80 + 0x2C, which is U+20AC.
  EXPECT_EQ(decode_utf8_at("\xF4\x8F\xBF\xBF", 0)->code_point, U'\U0010FFFF');
  EXPECT_EQ(decode_utf8_at("x\xC3\xA9", 1)->code_point, U'\u00E9');
  EXPECT_EQ(decode_utf8_at("\xE2\x82\xAC", 0)->code_point, U'\u20AC');
  EXPECT_TRUE(
      valid_utf8("Gr\xC3\xBC\xC3\x9F"
                 "e \xE6\x9D\xB1 \xF0\x9F\x8E\x89"));
  EXPECT_FALSE(valid_utf8("end\xE6\x9D"));
}

TEST(Utf8Latin1, BytesAreTheirOwnCodePoints) {
  // A byte from 0x80 up becomes two: E9 splits into C0 | 3 = C3 and 80 | 29 = A9.
  EXPECT_EQ(latin1_to_utf8("Caf\xE9 \xA0\xFF"), "Caf\xC3\xA9 \xC2\xA0\xC3\xBF");
  EXPECT_EQ(latin1_to_utf8("ascii"), "ascii");
}

}  // namespace
}  // namespace tindrel::core
