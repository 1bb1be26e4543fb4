/*
 * Tests the Base64 encoder and the strict decoder against known pairs, random bytes and malformed
 * text. The whole-buffer encoder is the yardstick for the piecewise one, which must give the same
 * text however the input is cut. decoded_size is held to the decoder's results, for lengths and
 * for complaints.
 */
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base64.hpp"

namespace b64 = tindrel::core::base64;

namespace {

TEST(Base64, EncodesWithPadding) {
  struct C {
    const char* plain;
    const char* encoded;
  };
  // The lengths cover both amounts of padding and none. The last pair reaches the symbol for 63:
  // the bits of ff fe split into 63, 63 and 56, written as "//4=".
  for (auto [plain, encoded] : {C{"", ""}, C{"f", "Zg=="}, C{"fo", "Zm8="}, C{"foo", "Zm9v"}, C{"foob", "Zm9vYg=="},
                                C{"fooba", "Zm9vYmE="}, C{"foobar", "Zm9vYmFy"}, C{"\xff\xfe", "//4="}}) {
    EXPECT_EQ(b64::encode(std::string_view(plain)), encoded) << plain;
    auto back = b64::decode(encoded);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(std::string(back->begin(), back->end()), plain);
  }
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
  // A fixed seed, so a failure comes back with the same bytes on the next run.
  std::mt19937 rng(7);
  for (std::size_t n = 0; n < 300; ++n) {
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    auto text = b64::encode(bytes);
    EXPECT_EQ(text.size() % 4, 0u);
    auto back = b64::decode(text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, bytes);
    EXPECT_EQ(b64::decoded_size(text).value(), n);
  }
}

// A file handed over where its parts lie: any cut into pieces gives the text of the whole.
TEST(Base64, PiecesEncodeAsTheirWhole) {
  std::mt19937 rng(11);
  for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 64u, 1000u}) {
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    const std::string whole = b64::encode(bytes);
    ASSERT_EQ(b64::encoded_size(n), whole.size());
    // With one cut the loop adds an empty piece and the call after it adds the whole input.
    for (int cuts : {1, 2, 5, 40}) {
      // Four extra characters outside the Base64 alphabet show whether the encoder writes past its
      // end.
      std::string text(whole.size() + 4, '#');
      b64::Encoder encoder(text.data());
      std::size_t at = 0;
      for (int k = 0; k < cuts && at < n; ++k) {
        // Pieces of 0, 1, 2 bytes and longer, so a group spans several of them.
        const std::size_t len = std::min<std::size_t>(n - at, k % 4 == 3 ? rng() % 50 : k % 3);
        encoder.add({bytes.data() + at, len});
        at += len;
      }
      // Whatever the loop left over, which may be nothing; with n at 0 this is the sole call to
      // add.
      encoder.add({bytes.data() + at, n - at});
      const char* end = encoder.finish();
      EXPECT_EQ(end, text.data() + whole.size()) << n << " bytes in " << cuts;
      EXPECT_EQ(text.substr(0, whole.size()), whole) << n << " bytes in " << cuts;
      EXPECT_EQ(text.substr(whole.size()), "####") << "nothing written past the text";
    }
  }
}

TEST(Base64, RefusesWhatIsNotStrictStandardBase64) {
  struct C {
    const char* text;
    const char* complaint;
  };
  // Symbols are named by byte value, so 61 is "=". Stray padding is reported ahead of a bad
  // length, as in "Zg===". A single symbol left over, as in "Zm9vY", holds 6 bits and cannot make
  // a byte. In "Zh==" the h is 33, or 100001, and its low four bits belong to no byte, so they
  // must be zero; g, 32, passes.
  for (auto [text, complaint] : {
           C{"Zm9v\n", "Invalid symbol 10, offset 4."},
           C{"Zm 9v", "Invalid symbol 32, offset 2."},
           C{"Zm9v YmFy", "Invalid symbol 32, offset 4."},
           C{"Zm-_", "Invalid symbol 45, offset 2."},
           C{"data:image/png;base64,Zm9v", "Invalid symbol 58, offset 4."},
           C{"Zg", "Invalid padding"},
           C{"Zm8", "Invalid padding"},
           C{"Zg=", "Invalid padding"},
           C{"Zg===", "Invalid symbol 61, offset 2."},
           C{"Z===", "Invalid symbol 61, offset 1."},
           C{"====", "Invalid symbol 61, offset 0."},
           C{"Zg==Zm9v", "Invalid symbol 61, offset 2."},
           C{"Zm=v", "Invalid symbol 61, offset 2."},
           C{"Z", "Invalid input length: 1"},
           C{"Zm9vY", "Invalid input length: 5"},
           C{"Zh==", "Invalid last symbol 104, offset 1."},
           C{"Zm9=", "Invalid last symbol 57, offset 2."},
       }) {
    auto r = b64::decode(text);
    ASSERT_FALSE(r.has_value()) << text;
    EXPECT_EQ(r.error(), complaint) << text;
    // Sizing a buffer first must turn up the same complaint as decoding, so decoded_size cannot go
    // by the length alone.
    EXPECT_EQ(b64::decoded_size(text).error(), complaint) << text;
  }
}

}  // namespace
