#include <gtest/gtest.h>

#include "platform/x11/text.hpp"

namespace tindrel::platform::x11 {
namespace {

constexpr const char* kFffd = "\xEF\xBF\xBD";

TEST(WindowTitleText, IllFormedUtf8BecomesReplacementCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"Gr\xC3\xBC\xC3\x9F" "e \xE6\x9D\xB1 \xF0\x9F\x8E\x89", "Gr\xC3\xBC\xC3\x9F" "e \xE6\x9D\xB1 \xF0\x9F\x8E\x89"},
      {"a\xFF" "b", std::string("a") + kFffd + "b"},
      {"\xC0\xAF", std::string(kFffd) + kFffd},                      // overlong "/"
      {"\xE0\x80\xAF", std::string(kFffd) + kFffd + kFffd},         // overlong, three bytes
      {"\xED\xA0\x80", std::string(kFffd) + kFffd + kFffd},         // a surrogate
      {"\xF4\x90\x80\x80", std::string(kFffd) + kFffd + kFffd + kFffd},  // above U+10FFFF
      {"end\xE6\x9D", std::string("end") + kFffd + kFffd},          // cut short
      {std::string("nul\0in", 6), std::string("nul\0in", 6)},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(utf8_or_replaced(in), out);
}

TEST(WindowTitleText, Latin1BytesAreTheirOwnCodePoints) {
  EXPECT_EQ(latin1_to_utf8("Caf\xE9 \xA0\xFF"), "Caf\xC3\xA9 \xC2\xA0\xC3\xBF");
  EXPECT_EQ(latin1_to_utf8("ascii"), "ascii");
}

}  // namespace
}  // namespace tindrel::platform::x11
