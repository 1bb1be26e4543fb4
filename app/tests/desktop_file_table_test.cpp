/*
 * Checks the embedded file table from writing to reading, together with the hashing and page
 * preparation beside it. Bodies are compressed with brotli and given to write_table, which yields
 * one blob; EmbeddedFileTable opens that blob, finds entries by path, and decompress restores
 * their bytes. The keyed SipHash functions are tested against a known vector and for sensitivity
 * to small changes. prepare_page marks style tags with a token and collects a hash for each
 * script.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <string>
#include <vector>

#include "desktop/embedded/file_table.hpp"
#include "desktop/embedded/nonce_tokens.hpp"
#include "desktop/embedded/page_tokens.hpp"
#include "desktop/embedded/siphash.hpp"
#include "desktop/embedded/table_writer.hpp"

namespace tindrel::desktop::embedded {
namespace {

std::string brotli(const std::string& bytes) {
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size()) + 16;
  std::string out(size, '\0');
  // size goes in as the room in out and comes back as the bytes written, so the resize below cuts
  // the unused rest. EXPECT is used because ASSERT needs a function that returns void.
  EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, bytes.size(),
                                    reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// The span only borrows the string's bytes. The string must outlive its use; a temporary lasts
// just to the end of the full expression.
std::span<const std::byte> as_bytes(const std::string& s) {
  return {reinterpret_cast<const std::byte*>(s.data()), s.size()};
}

TEST(SipHash, MatchesThePublishedVectorOfTheTwoFourVariant) {
  // Key 00..0f, empty message: the reference's first 128-bit vector.
  SipKey key{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
  // The key words are the bytes 00 to 0f read as two little-endian numbers, so byte 00 is the
  // lowest of the first word.
  Hash128 h = siphash24_128(key, "");
  EXPECT_EQ(h.lo, 0xe6a825ba047f81a3ULL);
  EXPECT_EQ(h.hi, 0x930255c71472f66dULL);
  EXPECT_NE(siphash13_128(key, "").lo, h.lo);
}

TEST(SipHash, EveryByteAndTheLengthCount) {
  SipKey key{1, 2};
  const std::string base = "/assets/index-B9Zj2pC2.js";
  auto h = siphash13_128(key, base);
  for (std::size_t i = 0; i < base.size(); ++i) {
    std::string other = base;
    // Flips the lowest bit and leaves the length alone, so a difference can come only from that
    // byte.
    other[i] ^= 1;
    EXPECT_NE(siphash13_128(key, other).lo, h.lo) << i;
  }
  // The explicit length 2 keeps the zero byte, which a plain literal would lose. If the length did
  // not count, zero padding could make both inputs hash alike.
  EXPECT_NE(siphash13_128(key, std::string("a\0", 2)).lo, siphash13_128(key, "a").lo);
}

// A table of many paths in the shapes the front end has: every path is found with its bytes,
// and a path one byte away from a stored one is not.
class TableOfManyFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The remainder by 3 picks the shape: 0 gives "/assets/chunk-0.js", 1 gives
    // "/demo/system-design/design-1.normal.mid.json". The trailing x's make body lengths grow with
    // i.
    for (int i = 0; i < 170; ++i) {
      std::string path = i % 3 == 0   ? "/assets/chunk-" + std::to_string(i) + ".js"
                         : i % 3 == 1 ? "/demo/system-design/design-" + std::to_string(i) + ".normal.mid.json"
                                      : "/demo/coding/p" + std::to_string(i) + ".clean.json";
      std::string body = "content of " + path + std::string(static_cast<std::size_t>(i), 'x');
      paths.push_back(path);
      bodies.push_back(body);
      // The size stored is that of the uncompressed body; decompress needs it to match.
      contents.files.push_back({path, brotli(body), static_cast<std::uint32_t>(body.size())});
    }
    contents.pages.push_back({"/index.html", "'sha256-a=' 'sha256-b='", 0});
    contents.file_script_hashes = "'sha256-x=' 'sha256-y='";
    auto written = write_table(contents);
    // A fatal failure in SetUp keeps the test body from running, so no test works on an unopened
    // table.
    ASSERT_TRUE(written) << written.error();
    blob = std::move(*written);
    auto opened = EmbeddedFileTable::open(as_bytes(blob));
    ASSERT_TRUE(opened) << opened.error();
    table = *opened;
  }
  TableContents contents;
  std::vector<std::string> paths, bodies;
  std::string blob;
  EmbeddedFileTable table;
};

TEST_F(TableOfManyFiles, FindsEveryPathWithItsBytes) {
  // The page entry is not counted; the size covers the files alone.
  ASSERT_EQ(table.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    auto f = table.find(paths[i]);
    ASSERT_TRUE(f) << paths[i];
    EXPECT_EQ(f->path, paths[i]);
    auto bytes = decompress(*f);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(*bytes, bodies[i]);
  }
}

TEST_F(TableOfManyFiles, APathOneByteAwayIsNotFound) {
  for (const auto& p : paths) {
    for (std::size_t i = 0; i < p.size(); ++i) {
      std::string other = p;
      // No changed path can equal another stored one. Raising a digit adds 1, 10 or 100 to the
      // number, and each leaves 1 when divided by 3, so the number then belongs to another shape:
      // chunk-3 becomes chunk-4, but 4 is stored as a design path.
      other[i] = static_cast<char>(other[i] + 1);
      EXPECT_FALSE(table.find(other)) << other;
    }
    EXPECT_FALSE(table.find(p + "x"));
    EXPECT_FALSE(table.find(p.substr(0, p.size() - 1)));
  }
  EXPECT_FALSE(table.find(""));
}

TEST_F(TableOfManyFiles, KeepsTheScriptHashLists) {
  EXPECT_EQ(table.file_script_hashes(), "'sha256-x=' 'sha256-y='");
  EXPECT_EQ(table.page_script_hashes("/index.html"), "'sha256-a=' 'sha256-b='");
  // An unknown page gives an empty list, not an error.
  EXPECT_EQ(table.page_script_hashes("/other.html"), "");
}

TEST_F(TableOfManyFiles, TheSameContentsGiveTheSameBytes) {
  auto again = write_table(contents);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, blob);
}

TEST_F(TableOfManyFiles, ADamagedBlobIsRefusedOrFailsToDecompress) {
  // Opening has to notice a blob that ends too early, whether near the start or halfway.
  EXPECT_FALSE(EmbeddedFileTable::open(as_bytes(blob.substr(0, 20))));
  EXPECT_FALSE(EmbeddedFileTable::open(as_bytes(blob.substr(0, blob.size() / 2))));
  std::string wrong_magic = blob;
  wrong_magic[0] = 'X';
  EXPECT_FALSE(EmbeddedFileTable::open(as_bytes(wrong_magic)));
  auto f = table.find(paths[5]);
  ASSERT_TRUE(f);
  // The table entry is intact here and only the copy is altered: first half the compressed stream,
  // then a size one below the real one. decompress must refuse both.
  StoredFile truncated{f->path, f->compressed.substr(0, f->compressed.size() / 2), f->size};
  EXPECT_FALSE(decompress(truncated));
  StoredFile wrong_size{f->path, f->compressed, f->size - 1};
  EXPECT_FALSE(decompress(wrong_size));
}

TEST(TableWriter, EmptyAndSingleTablesWorkAndDuplicatesAreRefused) {
  auto empty = write_table({});
  ASSERT_TRUE(empty);
  auto t = EmbeddedFileTable::open(as_bytes(*empty));
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->find("/index.html"));

  TableContents one;
  // 15 is the length of the uncompressed text.
  one.files.push_back({"/index.html", brotli("<!doctype html>"), 15});
  auto single = write_table(one);
  ASSERT_TRUE(single);
  auto s = EmbeddedFileTable::open(as_bytes(*single));
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->find("/index.html"));
  EXPECT_FALSE(s->find("/index.htm"));

  // push_back may be given an element of the same vector, even if it has to reallocate.
  one.files.push_back(one.files.front());
  auto twice = write_table(one);
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error(), "duplicate path /index.html");
}

TEST(Sha256Source, IsBase64OfTheDigestInQuotes) {
  // The digest of empty text, which is also what a script with only a src attribute gets below.
  EXPECT_EQ(sha256_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(sha256_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
}

TEST(PreparePage, PutsTheStyleTokenIntoEveryStyleAndHashesEveryScript) {
  const std::string token(kStyleNonceToken);
  struct Case {
    const char* name;
    std::string html;
    std::string expected;
    std::vector<std::string> hashes;
  };
  // The rows fix the tag rules: names match in either case and must end after "style", a ">"
  // inside quotes does not close the tag, and an old nonce value is replaced within its own
  // quotes. Comments, style text and script text are passed over unchanged.
  const std::vector<Case> cases = {
      {"plain style", "<style>a{}</style>", "<style nonce=\"" + token + "\">a{}</style>", {}},
      {"upper case, attributes",
       "<STYLE media=\"x>y\">b{}</STYLE>",
       "<STYLE nonce=\"" + token + "\" media=\"x>y\">b{}</STYLE>",
       {}},
      {"existing nonce", "<style nonce='old' id=s></style>", "<style nonce='" + token + "' id=s></style>", {}},
      {"bare nonce", "<style nonce>c</style>", "<style nonce=\"" + token + "\">c</style>", {}},
      {"not a style tag", "<styles><stylesheet>", "<styles><stylesheet>", {}},
      {"comment is skipped", "<!-- <style> --><p>", "<!-- <style> --><p>", {}},
      {"style text is not parsed",
       "<style>/* <style> */</style>",
       "<style nonce=\"" + token + "\">/* <style> */</style>",
       {}},
      {"module script",
       "<script type=\"module\" crossorigin src=\"./a.js\"></script>",
       "<script type=\"module\" crossorigin src=\"./a.js\"></script>",
       {"'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='"}},
      {"inline script text",
       "<script>abc</script><script>abc</SCRIPT>",
       "<script>abc</script><script>abc</SCRIPT>",
       {"'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='",
        "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='"}},
      {"a style inside a script is script text",
       "<script>'<style>'</script>",
       "<script>'<style>'</script>",
       {sha256_source("'<style>'")}},
  };
  for (const auto& c : cases) {
    auto page = prepare_page(c.html);
    EXPECT_EQ(page.html, c.expected) << c.name;
    // Hashes come in page order and repeat for equal scripts: two scripts holding abc give the
    // same entry twice.
    EXPECT_EQ(page.script_hashes, c.hashes) << c.name;
  }
}

}  // namespace
}  // namespace tindrel::desktop::embedded
