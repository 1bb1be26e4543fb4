/*
 * Runs short_description over a table of texts and compares the first line it returns.
 */
#include "brackenfold/text.hpp"

#include <gtest/gtest.h>

namespace tindrel::brackenfold {
namespace {

TEST(BrackenfoldText, ShortDescription) {
  struct Case {
    std::string in, out;
  };
  // Leading blank lines go before the first line is taken. Just one carriage return is dropped
  // with the newline, so "x\r\r\ny" keeps the other.
  const std::vector<Case> cases{
      {"  First line\r\nSecond line  ", "First line"},
      {"one line only", "one line only"},
      {"", ""},
      {" \t\n ", ""},
      {"\xE3\x80\x80wide space\xC2\xA0", "wide space"},  // U+3000 and U+00A0 are white space
      {"\n\nafter blank lines\nnext", "after blank lines"},
      {"x\r\r\ny", "x\r"},
      {"\xE2\x80\x94 dash \xE2\x80\x94", "\xE2\x80\x94 dash \xE2\x80\x94"},  // em dash is not
  };
  for (const auto& c : cases) EXPECT_EQ(short_description(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tindrel::brackenfold
