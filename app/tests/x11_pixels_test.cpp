#include <gtest/gtest.h>

#include <vector>

#include "platform/x11/pixels.hpp"

namespace tindrel::platform::x11 {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Case {
  const char* name;
  PixelLayout layout;
  Bytes row;   // two pixels, then any row padding
  Bytes rgba;  // the two pixels as RGBA
};

TEST(PixelConversion, EveryTrueColorLayoutBecomesRgba) {
  const Case cases[] = {
      {"24-bit depth, 32 bits, LSB first (BGRX)",
       {32, true, 0xFF0000, 0xFF00, 0xFF},
       {0x30, 0x20, 0x10, 0x00, 0xFF, 0x00, 0x80, 0x7F},
       {0x10, 0x20, 0x30, 0xFF, 0x80, 0x00, 0xFF, 0xFF}},
      {"32 bits, MSB first (XRGB)",
       {32, false, 0xFF0000, 0xFF00, 0xFF},
       {0x00, 0x10, 0x20, 0x30, 0x7F, 0x80, 0x00, 0xFF},
       {0x10, 0x20, 0x30, 0xFF, 0x80, 0x00, 0xFF, 0xFF}},
      {"32 bits, red in the low byte (RGBX)",
       {32, true, 0xFF, 0xFF00, 0xFF0000},
       {0x10, 0x20, 0x30, 0x00, 0x80, 0x00, 0xFF, 0x00},
       {0x10, 0x20, 0x30, 0xFF, 0x80, 0x00, 0xFF, 0xFF}},
      // Depth 30: 10 bits a channel; 1023 is 255 and 512 the nearest 128.
      {"30-bit depth, 10-10-10",
       {32, true, 0x3FF00000, 0xFFC00, 0x3FF},
       // (1023, 0, 512) and (0, 1023, 4)
       {0x00, 0x02, 0xF0, 0x3F, 0x04, 0xFC, 0x0F, 0x00},
       {0xFF, 0x00, 0x80, 0xFF, 0x00, 0xFF, 0x01, 0xFF}},
      // Depth 16: 5-6-5; 31 and 63 are 255, 16 of 31 is 132, 1 of 63 is 4.
      {"16-bit depth 5-6-5, LSB first",
       {16, true, 0xF800, 0x07E0, 0x1F},
       // (31, 0, 16) = 0xF810 and (0, 63, 0) = 0x07E0, then two bytes of padding
       {0x10, 0xF8, 0xE0, 0x07, 0xAA, 0xAA},
       {0xFF, 0x00, 0x84, 0xFF, 0x00, 0xFF, 0x00, 0xFF}},
      {"16-bit depth 5-6-5, MSB first",
       {16, false, 0xF800, 0x07E0, 0x1F},
       {0xF8, 0x10, 0x00, 0x21},  // 0xF810, and (0, 1, 1) = 0x0021
       {0xFF, 0x00, 0x84, 0xFF, 0x00, 0x04, 0x08, 0xFF}},
      {"15-bit depth 5-5-5",
       {16, true, 0x7C00, 0x03E0, 0x1F},
       {0x1F, 0x7C, 0x00, 0x00},  // (31, 0, 31), black
       {0xFF, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF}},
      {"24 bits a pixel, packed",
       {24, true, 0xFF0000, 0xFF00, 0xFF},
       {0x30, 0x20, 0x10, 0x03, 0x02, 0x01, 0xAA, 0xAA},
       {0x10, 0x20, 0x30, 0xFF, 0x01, 0x02, 0x03, 0xFF}},
      {"8-bit 3-3-2",
       {8, true, 0xE0, 0x1C, 0x03},
       {0xE3, 0x1C, 0xAA, 0xAA},
       {0xFF, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF}},
  };
  for (const auto& c : cases) {
    // Two rows with the same content: the second starts one stride later.
    Bytes src = c.row;
    src.insert(src.end(), c.row.begin(), c.row.end());
    Bytes out(16, 0);
    auto ok = convert_to_rgba(src.data(), c.row.size(), 2, 2, c.layout, out.data());
    ASSERT_TRUE(ok) << c.name << ": " << ok.error();
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), c.rgba) << c.name;
    EXPECT_EQ(Bytes(out.begin() + 8, out.end()), c.rgba) << c.name << ", second row";
  }
}

// Wide rows go through the same code in the vectorised loop: each pixel still lands right.
TEST(PixelConversion, LongRowsKeepEveryPixel) {
  const std::uint32_t width = 1037;
  Bytes src(width * 4), want(width * 4);
  for (std::uint32_t i = 0; i < width; ++i) {
    src[i * 4] = static_cast<std::uint8_t>(i), src[i * 4 + 1] = static_cast<std::uint8_t>(i >> 8);
    src[i * 4 + 2] = static_cast<std::uint8_t>(i * 7), src[i * 4 + 3] = 0x5A;
    want[i * 4] = src[i * 4 + 2], want[i * 4 + 1] = src[i * 4 + 1], want[i * 4 + 2] = src[i * 4],
             want[i * 4 + 3] = 0xFF;
  }
  Bytes out(width * 4);
  ASSERT_TRUE(convert_to_rgba(src.data(), src.size(), width, 1, {}, out.data()));
  EXPECT_EQ(out, want);
}

// The encoder has rows written behind their filter bytes: at a stride of its own, odd and
// unaligned, leaving the bytes between the rows alone.
TEST(PixelConversion, RowsLandAtTheStrideAsked) {
  const std::uint32_t width = 5, height = 3;
  const std::size_t src_stride = width * 4 + 8, dst_stride = width * 4 + 1;
  Bytes src(src_stride * height), want(dst_stride * height + 1, 0xEE);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &src[y * src_stride + x * 4];
      p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y), p[2] = 0x77, p[3] = 0;
      std::uint8_t* q = &want[1 + y * dst_stride + x * 4];
      q[0] = 0x77, q[1] = static_cast<std::uint8_t>(y), q[2] = static_cast<std::uint8_t>(x), q[3] = 0xFF;
    }
  }
  for (const PixelLayout& layout : {PixelLayout{}, PixelLayout{32, false, 0xFF0000, 0xFF00, 0xFF}}) {
    Bytes out(want.size(), 0xEE);
    Bytes in = src;
    if (!layout.lsb_first) {
      for (std::size_t i = 0; i + 4 <= in.size(); i += 4) std::swap(in[i], in[i + 3]), std::swap(in[i + 1], in[i + 2]);
    }
    ASSERT_TRUE(convert_to_rgba(in.data(), src_stride, width, height, layout, out.data() + 1, dst_stride));
    EXPECT_EQ(out, want) << (layout.lsb_first ? "LSB first" : "MSB first");
  }
  // No rows: the layout is checked and nothing is written.
  EXPECT_TRUE(convert_to_rgba(src.data(), src_stride, width, 0, {}, nullptr));
  EXPECT_EQ(convert_to_rgba(src.data(), src_stride, width, 0, {12, true, 0xF00, 0xF0, 0xF}, nullptr).error(),
            "unsupported bits per pixel");
}

TEST(PixelConversion, RefusesLayoutsItCannotRead) {
  const std::pair<PixelLayout, const char*> cases[] = {
      {{12, true, 0xF00, 0xF0, 0xF}, "unsupported bits per pixel"},
      {{32, true, 0, 0xFF00, 0xFF}, "unsupported colour masks"},           // no red
      {{32, true, 0xF0F000, 0xFF00, 0xFF}, "unsupported colour masks"},    // not contiguous, overlapping
      {{32, true, 0xFF0000, 0xFF0000, 0xFF}, "unsupported colour masks"},  // the same bits twice
      {{16, true, 0xFF0000, 0xFF00, 0xFF}, "unsupported colour masks"},    // outside 16 bits
      {{32, true, 0xFFFFF000, 0x0F00, 0xFF}, "unsupported colour masks"},  // 20 bits of red
  };
  Bytes src(8), out(8);
  for (const auto& [layout, message] : cases) {
    auto r = convert_to_rgba(src.data(), 8, 1, 1, layout, out.data());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), message);
  }
}

}  // namespace
}  // namespace tindrel::platform::x11
