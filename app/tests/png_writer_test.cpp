#include <gtest/gtest.h>
#include <zlib.h>

#include "capture/png_writer.hpp"
#include "core/base64.hpp"
#include "support/png_decode.hpp"

namespace tindrel::capture {
namespace {

// Rows of noise (no filter pays), gradients (Sub pays) and flat runs, so that both filters
// are chosen and strips start on rows of every kind.
platform::RgbaImage mixed_picture(std::uint32_t w, std::uint32_t h) {
  platform::RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  std::uint32_t seed = 99;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      auto* p = &img.pixels[(std::size_t{y} * w + x) * 4];
      for (int k = 0; k < 4; ++k) {
        seed = seed * 1103515245u + 12345u;
        switch (y % 3) {
          case 0: p[k] = static_cast<std::uint8_t>(seed >> 24); break;
          case 1: p[k] = static_cast<std::uint8_t>(x * (k + 1) + y); break;
          default: p[k] = static_cast<std::uint8_t>(k * 60); break;
        }
      }
    }
  }
  return img;
}

std::uint32_t be32(const std::vector<unsigned char>& f, std::size_t at) {
  return (std::uint32_t{f[at]} << 24) | (std::uint32_t{f[at + 1]} << 16) | (std::uint32_t{f[at + 2]} << 8) | f[at + 3];
}

// Every chunk's CRC holds, and the IDAT data together is one zlib stream (its checksum too)
// of exactly one filter byte and one row per line.
::testing::AssertionResult one_checked_stream(const std::vector<unsigned char>& f, std::uint32_t w, std::uint32_t h) {
  std::vector<unsigned char> idat;
  for (std::size_t pos = 8; pos + 12 <= f.size();) {
    const std::uint32_t len = be32(f, pos);
    if (pos + 12 + len > f.size()) return ::testing::AssertionFailure() << "chunk past the end";
    if (crc32(0, &f[pos + 4], len + 4) != be32(f, pos + 8 + len)) return ::testing::AssertionFailure() << "bad CRC";
    if (std::string(reinterpret_cast<const char*>(&f[pos + 4]), 4) == "IDAT") {
      idat.insert(idat.end(), f.begin() + static_cast<std::ptrdiff_t>(pos + 8),
                  f.begin() + static_cast<std::ptrdiff_t>(pos + 8 + len));
    }
    pos += 12 + len;
  }
  const std::size_t want = std::size_t{h} * (std::size_t{w} * 4 + 1);
  std::vector<unsigned char> raw(want + 1);
  uLongf n = raw.size();
  const int r = uncompress(raw.data(), &n, idat.data(), idat.size());
  if (r != Z_OK) return ::testing::AssertionFailure() << "inflate says " << r;
  if (n != want) return ::testing::AssertionFailure() << n << " bytes instead of " << want;
  for (std::uint32_t y = 0; y < h; ++y) {
    if (raw[y * (std::size_t{w} * 4 + 1)] > 1) return ::testing::AssertionFailure() << "filter of row " << y;
  }
  return ::testing::AssertionSuccess();
}

TEST(PngWriter, DecodesToExactlyThePixelsAtOddSizesAndStripBoundaries) {
  struct Case {
    std::uint32_t w, h;
    unsigned strips;
  };
  const Case cases[] = {
      {1, 1, 0},    {3, 1, 0},    {1, 200, 3},    {333, 77, 0},   {257, 131, 2}, {257, 300, 4},
      {97, 200, 3}, {64, 640, 7}, {641, 129, 64}, {1000, 300, 2},  // strips of several batches handed to the compressor
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " in " << c.strips << " strips");
    const auto img = mixed_picture(c.w, c.h);
    auto png = encode_png(img, c.strips);
    ASSERT_TRUE(png) << png.error();
    EXPECT_TRUE(one_checked_stream(*png, c.w, c.h));
    auto back = tindrel::testing::decode_png(*png);
    ASSERT_TRUE(back) << "libpng cannot read the file";
    EXPECT_EQ(back->color_type, 6);
    EXPECT_EQ(back->bit_depth, 8);
    EXPECT_EQ(back->image.width, c.w);
    EXPECT_EQ(back->image.height, c.h);
    EXPECT_EQ(back->image.pixels, img.pixels);
  }
}

// Rows as the X server hands them: padded to a stride of their own, read only through the
// reader, which converts each as the encoder asks (BGRX here, as most screens are).
struct ServerRows {
  std::uint32_t w, h;
  std::size_t stride;
  std::vector<std::uint8_t> bytes;
  platform::PixelRows rows() const {
    return {w, h, [this](std::uint32_t first, std::uint32_t count, std::uint8_t* out, std::size_t out_stride) {
              for (std::uint32_t r = 0; r < count; ++r) {
                const std::uint8_t* in = bytes.data() + (std::size_t{first} + r) * stride;
                for (std::uint32_t x = 0; x < w; ++x) {
                  std::uint8_t* o = out + r * out_stride + std::size_t{x} * 4;
                  o[0] = in[x * 4 + 2], o[1] = in[x * 4 + 1], o[2] = in[x * 4], o[3] = 0xFF;
                }
              }
            }};
  }
};

ServerRows server_rows_of(const platform::RgbaImage& img, std::size_t padding) {
  ServerRows s{img.width, img.height, std::size_t{img.width} * 4 + padding, {}};
  s.bytes.assign(s.stride * img.height, 0xCD);
  for (std::uint32_t y = 0; y < img.height; ++y) {
    for (std::uint32_t x = 0; x < img.width; ++x) {
      const std::uint8_t* p = &img.pixels[(std::size_t{y} * img.width + x) * 4];
      std::uint8_t* q = &s.bytes[y * s.stride + std::size_t{x} * 4];
      q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = 0;
    }
  }
  return s;
}

// The same picture with alpha 255 everywhere, as a screen gives it.
platform::RgbaImage opaque(platform::RgbaImage img) {
  for (std::size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 0xFF;
  return img;
}

// One capture after another, of other sizes and strip counts: buffers kept from a larger
// picture must not leak into a smaller one, nor a smaller one's bound a larger one.
TEST(PngWriter, RowsFromTheServerDecodeExactlyCaptureAfterCapture) {
  struct Case {
    std::uint32_t w, h;
    std::size_t padding;
    unsigned strips;
  };
  const Case cases[] = {{1000, 300, 0, 4},  {3, 1, 4, 0},   {333, 77, 12, 0},  {1, 200, 3, 3},
                        {1001, 301, 28, 7}, {17, 65, 1, 2}, {641, 129, 64, 64}};
  const std::string before = R"({"data":")";
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " stride +" << c.padding << ", " << c.strips
                                      << " strips");
    const auto img = opaque(mixed_picture(c.w, c.h));
    const ServerRows server = server_rows_of(img, c.padding);
    std::string text = before;
    auto bytes = append_png_base64(server.rows(), text, 40, c.strips);
    ASSERT_TRUE(bytes) << bytes.error();
    ASSERT_EQ(text.substr(0, before.size()), before);
    EXPECT_GE(text.capacity(), text.size() + 40);
    auto file = core::base64::decode(std::string_view(text).substr(before.size()));
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->size(), *bytes);
    EXPECT_TRUE(one_checked_stream(*file, c.w, c.h));
    auto back = tindrel::testing::decode_png(*file);
    ASSERT_TRUE(back) << "libpng cannot read the file";
    EXPECT_EQ(back->image.pixels, img.pixels);
    // The picture held in memory gives the very same file.
    auto same = encode_png(img, c.strips);
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, *file);
  }
}

// The encoder's threads and buffers are kept from one picture to the next: nothing of an earlier
// picture may reach the file. The same picture at the same strip count gives the same bytes
// whatever was encoded before it (a larger picture, more strips, fewer), and they decode to it.
TEST(PngWriter, TheSameBytesWhateverCameBefore) {
  struct Case {
    std::uint32_t w, h;
    unsigned strips;
  };
  const Case cases[] = {{1000, 300, 1}, {1000, 300, 4}, {641, 129, 64}, {1920, 200, 15}, {333, 77, 2}, {1000, 300, 1}};
  std::vector<std::vector<unsigned char>> first;
  for (const auto& c : cases) {
    auto png = encode_png(mixed_picture(c.w, c.h), c.strips);
    ASSERT_TRUE(png) << png.error();
    first.push_back(std::move(*png));
  }
  for (std::size_t k = std::size(cases); k-- > 0;) {
    const Case& c = cases[k];
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " in " << c.strips << " strips");
    const auto img = mixed_picture(c.w, c.h);
    auto png = encode_png(img, c.strips);
    ASSERT_TRUE(png) << png.error();
    EXPECT_TRUE(*png == first[k]) << png->size() << " bytes against " << first[k].size();
    auto back = tindrel::testing::decode_png(*png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->image.pixels, img.pixels);
  }
  // The first and the last case are the same picture, before and after all the others.
  EXPECT_TRUE(first.front() == first.back());
}

TEST(PngWriter, AFailedEncodingLeavesTheTextAsItWas) {
  std::string text = "head";
  EXPECT_EQ(append_png_base64(platform::PixelRows{0, 4, {}}, text).error(), "the image is empty");
  EXPECT_EQ(append_png_base64(platform::RgbaImage{2, 2, std::vector<std::uint8_t>(15)}, text).error(),
            "the image's pixel data does not match its size");
  EXPECT_EQ(text, "head");
}

TEST(PngWriter, RefusesAnEmptyOrMismatchedPicture) {
  EXPECT_EQ(encode_png(platform::RgbaImage{0, 5, {}}).error(), "the image is empty");
  EXPECT_EQ(encode_png(platform::RgbaImage{2, 2, std::vector<std::uint8_t>(15)}).error(),
            "the image's pixel data does not match its size");
}

}  // namespace
}  // namespace tindrel::capture
