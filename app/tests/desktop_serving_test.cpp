/*
 * Follows a request from its raw path to the finished response, first stage by stage and then as a
 * whole. The path is decoded and turned into a lookup key, the key is resolved against a table of
 * compressed files, and a content type is chosen; a page also has its nonce tokens filled in and
 * gets a policy header that names the same nonces. The fixture builds its table in memory from a
 * handful of files. Counters stand in for the random nonce source, which makes the expected pages
 * and headers exact.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <regex>
#include <string>
#include <vector>

#include "desktop/embedded/nonce_tokens.hpp"
#include "desktop/embedded/table_writer.hpp"
#include "desktop/serving/content_type.hpp"
#include "desktop/serving/request_path.hpp"
#include "desktop/serving/security_policy.hpp"
#include "desktop/serving/serve.hpp"

namespace tindrel::desktop::serving {
namespace {

// Written with single blanks and no closing semicolon, because one test expects parsing and
// formatting to give back exactly this text.
constexpr const char* kPolicy =
    "default-src 'self'; connect-src 'self' ipc: ipc://localhost; script-src 'self' 'wasm-unsafe-eval'; "
    "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; worker-src 'self' blob:; "
    "frame-src 'none'; object-src 'none'; base-uri 'self'; form-action 'none'";

std::string brotli(const std::string& bytes) {
  // Holds the buffer's capacity going in and the compressed length coming out, which is why the
  // string is cut to it afterwards; otherwise zero bytes would trail the stream.
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size()) + 16;
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, bytes.size(),
                                    reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// Carries a style token but no script token, so serving it draws one nonce and leaves script-src
// without any. Tests below rely on both.
const std::string kIndex =
    std::string("<!doctype html><html><head><style nonce=\"") + std::string(embedded::kStyleNonceToken) +
    "\">html{opacity:0}</style><script type=\"module\" src=\"./assets/index.js\"></script></head></html>";
// The length is given because the bytes include zeros; a plain C string would end after the first
// 8.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

// A small front end: the entry page, a script, a style sheet, a logo, an icon, a sub-page and
// the demo manifest.
class ServedFrontEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    add("/index.html", kIndex);
    add("/assets/index.js", "console.log(1)");
    add("/assets/index.css", "body{}");
    add("/logo-dark.png", kPng);
    add("/favicon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    add("/docs/index.html", "<!DOCTYPE html><p>docs</p>");
    add("/about.html", "<html><p>about</p></html>");
    add("/demo/coding/manifest.json", "{\"demos\":[]}");
    add("/notes.txt", "a note about <html>");
    // Only the entry page is given a script hash of its own; its policy must list it after the
    // hashes of the script files.
    contents.pages.push_back({"/index.html", "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='", 0});
    contents.file_script_hashes = "'sha256-AAA=' 'sha256-BBB='";
    auto written = embedded::write_table(contents);
    ASSERT_TRUE(written);
    blob = std::move(*written);
    table = *embedded::EmbeddedFileTable::open({reinterpret_cast<const std::byte*>(blob.data()), blob.size()});
  }
  void add(std::string path, const std::string& body) {
    contents.files.push_back({std::move(path), brotli(body), static_cast<std::uint32_t>(body.size())});
  }
  // The counter is raised before use, so the first nonce of a test is 1001 and no two within a
  // test are equal.
  WebResponse get(std::string_view path) {
    return serve_request(table, kPolicy, path, [this] { return ++nonces; });
  }
  embedded::TableContents contents;
  std::string blob;
  embedded::EmbeddedFileTable table;
  std::uint64_t nonces = 1000;
};

TEST(RequestPath, DecodesAndSplitsAsRequestsArrive) {
  struct Case {
    const char* raw;
    const char* requested;
    const char* key;
  };
  // Two steps are checked. requested_path drops one slash at either end and decodes once, so
  // /a//b/// becomes a//b//; lookup_key then merges slashes, turns backslashes into slashes and
  // gives /a/b. Dot segments are kept as they are, even when they arrive as %2e. A broken escape
  // such as %zz stays literal, and a byte that is not UTF-8 becomes the replacement character.
  for (const auto& c : {
           Case{"", "index.html", "/index.html"},
           Case{"/", "index.html", "/index.html"},
           Case{"/index.html", "index.html", "/index.html"},
           Case{"/assets/", "assets", "/assets"},
           Case{"/%69ndex.html", "index.html", "/index.html"},
           Case{"/a%2Fb", "a/b", "/a/b"},
           Case{"/a%5cb\\c", "a\\b\\c", "/a/b/c"},
           Case{"/a//b///", "a//b//", "/a/b"},
           Case{"//x", "/x", "/x"},
           Case{"/assets/../index.html", "assets/../index.html", "/assets/../index.html"},
           Case{"/./index.html", "./index.html", "/./index.html"},
           Case{"/%2e%2e/secret", "../secret", "/../secret"},
           Case{"/%zz%4", "%zz%4", "/%zz%4"},
           Case{"/%E2%82%AC", "\xE2\x82\xAC", "/\xE2\x82\xAC"},
           Case{"/%FF.js", "\xEF\xBF\xBD.js", "/\xEF\xBF\xBD.js"},
       }) {
    EXPECT_EQ(requested_path(c.raw), c.requested) << c.raw;
    EXPECT_EQ(lookup_key(requested_path(c.raw)), c.key) << c.raw;
  }
}

TEST_F(ServedFrontEnd, ResolvesRequestsInTheFallbackOrder) {
  struct Case {
    const char* raw;
    const char* key;  // "" when the request is answered 404
  };
  // A path is tried as it stands, then with .html, then as a folder with index.html, and otherwise
  // gets the entry page. Missing files below /assets/ and .json files below /demo/ are answered
  // 404 instead, so a script or manifest request is not handed HTML. /assets/ itself and /demo
  // still get the entry page.
  for (const auto& c : {
           Case{"/", "/index.html"},
           Case{"", "/index.html"},
           Case{"/assets/index.js", "/assets/index.js"},
           Case{"/about", "/about.html"},
           Case{"/docs/", "/docs/index.html"},
           Case{"/docs", "/docs/index.html"},
           Case{"/assets/", "/index.html"},
           Case{"/nothing.js", "/index.html"},
           Case{"/assets/../index.html", ""},
           Case{"/../index.html", "/index.html"},
           Case{"/logo-dark.png/", "/logo-dark.png"},
           Case{"\\demo\\coding\\manifest.json", "/demo/coding/manifest.json"},
           Case{"/demo/coding/missing.json", ""},
           Case{"/demo/system-design/manifest.json", ""},
           Case{"/assets/gone-123.js", ""},
           Case{"/demo", "/index.html"},
       }) {
    auto r = resolve_request(table, c.raw);
    if (*c.key == '\0') {
      EXPECT_FALSE(r) << c.raw << " gave " << (r ? r->key : "");
    } else {
      ASSERT_TRUE(r) << c.raw;
      EXPECT_EQ(r->key, c.key) << c.raw;
    }
  }
}

TEST_F(ServedFrontEnd, ContentTypesBySignatureThenExtension) {
  struct Case {
    const char* raw;
    const char* type;
  };
  for (const auto& c : {
           Case{"/", "text/html"}, Case{"/assets/index.js", "text/javascript"}, Case{"/assets/index.css", "text/css"},
           Case{"/logo-dark.png", "image/png"}, Case{"/favicon.svg", "image/svg+xml"},
           Case{"/demo/coding/manifest.json", "application/json"},
           Case{"/nothing.js", "text/html"},       // the entry page's bytes decide
           Case{"/notes.txt", "text/plain"},       // "<html>" not at the start
           Case{"/nothing.svg", "image/svg+xml"},  // the path decides before the bytes
       }) {
    // The extension is taken from the path asked for: /nothing.svg names no file in the fixture,
    // yet its .svg settles the type.
    EXPECT_EQ(get(c.raw).content_type, c.type) << c.raw;
  }
}

TEST(ContentType, TablesOfSignaturesAndExtensions) {
  struct Case {
    const char* path;
    // A std::string with its length, since the wasm bytes begin with a zero.
    std::string bytes;
    const char* type;
  };
  // Leading bytes win over the name, so GIF data in x.js is image/gif. The html tag is found after
  // blanks and in either case, but must end there, which rules out <htmlx>. Extensions are
  // case-sensitive and belong to the last path segment, so a.JS and dir.js/file get the text/html
  // default, as does an empty a.wasm, whose type comes from its bytes alone.
  for (const auto& c : {
           Case{"x.bin", std::string("\xFF\xD8\xFF\xE0", 4), "image/jpeg"},
           Case{"x.js", "GIF89a...", "image/gif"},
           Case{"x", std::string("\0asm\1\0\0\0", 8), "application/wasm"},
           Case{"x.json", "wOF2rest", "font/woff2"},
           Case{"a.json", "  <!DOCTYPE HTML>", "text/html"},
           Case{"a.json", "<html lang=en>", "text/html"},
           Case{"a.json", "<htmlx>", "application/json"},
           Case{"a.mjs", "", "text/javascript"},
           Case{"a.less", "", "text/css"},
           Case{"a.sass", "", "text/css"},
           Case{"a.styl", "", "text/css"},
           Case{"a.jsonld", "{}", "application/ld+json"},
           Case{"a.ico", "xx", "image/vnd.microsoft.icon"},
           Case{"a.csv", "a,b", "text/csv"},
           Case{"a.rtf", "{\\rtf", "application/rtf"},
           Case{"a.mp4", "", "video/mp4"},
           Case{"a.bin", "", "application/octet-stream"},
           Case{"a.wasm", "", "text/html"},
           Case{"README", "text", "text/html"},
           Case{"dir.js/file", "", "text/html"},
           Case{"a.JS", "", "text/html"},
       }) {
    EXPECT_EQ(content_type(c.path, c.bytes), c.type) << c.path;
  }
}

TEST(Policy, ParsesAndFormatsInTheConfiguredOrder) {
  auto p = parse_policy(kPolicy);
  ASSERT_EQ(p.size(), 11u);
  std::vector<std::string> names;
  for (const auto& d : p) names.push_back(d.first);
  EXPECT_EQ(names,
            (std::vector<std::string>{"default-src", "connect-src", "script-src", "style-src", "img-src", "font-src",
                                      "worker-src", "frame-src", "object-src", "base-uri", "form-action"}));
  EXPECT_EQ(p[1].second, (std::vector<std::string>{"'self'", "ipc:", "ipc://localhost"}));
  EXPECT_EQ(format_policy(p), kPolicy);
  // Repeated blanks and empty directives disappear, including the one after the last semicolon.
  EXPECT_EQ(format_policy(parse_policy("  a  b ;; c ;")), "a b; c");
}

// Script tokens are filled before style tokens: in the first case the style tag comes first in the
// page but gets 2. To script-src are added the nonces, the file hashes and the page hashes, in
// that order; style-src gets nonces only. A missing script-src is created with 'self' at the end,
// a missing style-src only when there is a style nonce to list.
TEST(Policy, ServingAPageFillsNoncesAndAddsHashes) {
  const std::string style(embedded::kStyleNonceToken), script(embedded::kScriptNonceToken);
  struct Case {
    const char* name;
    std::string page;
    std::string policy;
    std::string page_hashes;
    std::string html;
    std::string header;
  };
  const std::vector<Case> cases = {
      {"style and script tokens", "<style nonce=\"" + style + "\"></style><script nonce=\"" + script + "\"></script>",
       "script-src 'self'; style-src 'self' 'unsafe-inline'", "'sha256-P='",
       "<style nonce=\"2\"></style><script nonce=\"1\"></script>",
       "script-src 'self' 'nonce-1' 'sha256-F=' 'sha256-P='; style-src 'self' 'unsafe-inline' 'nonce-2'"},
      {"no tokens, no page hashes", "<p>", "script-src 'self'; style-src 'self'", "", "<p>",
       "script-src 'self' 'sha256-F='; style-src 'self'"},
      {"directives created with 'self'", "<style nonce=\"" + style + "\">", "default-src 'none'", "",
       "<style nonce=\"1\">", "default-src 'none'; script-src 'self' 'sha256-F='; style-src 'self' 'nonce-1'"},
      {"'self' added where missing", "", "script-src 'wasm-unsafe-eval'", "", "",
       "script-src 'wasm-unsafe-eval' 'self' 'sha256-F='"},
      {"two style tokens", style + " " + style, "style-src 'self'", "", "1 2",
       "style-src 'self' 'nonce-1' 'nonce-2'; script-src 'self' 'sha256-F='"},
      {"invalid UTF-8 replaced", "a\xFF", "script-src 'self'", "", "a\xEF\xBF\xBD", "script-src 'self' 'sha256-F='"},
  };
  for (const auto& c : cases) {
    // Restarted for each case, so the digits expected in a row do not depend on the rows before
    // it.
    std::uint64_t n = 0;
    auto served = serve_page(c.page, c.policy, "'sha256-F='", c.page_hashes, [&] { return ++n; });
    EXPECT_EQ(served.html, c.html) << c.name;
    EXPECT_EQ(served.policy, c.header) << c.name;
  }
}

TEST_F(ServedFrontEnd, EachServingOfThePageHasItsOwnNonceInPageAndHeader) {
  std::vector<std::string> seen;
  for (const char* path : {"/", "/index.html", "/nothing"}) {
    auto r = get(path);
    ASSERT_EQ(r.status, 200) << path;
    ASSERT_TRUE(r.content_security_policy) << path;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.body, m, std::regex("<style nonce=\"([0-9]+)\">"))) << r.body;
    const std::string nonce = m[1];
    // The semicolon right after the nonce shows that no second one was added.
    EXPECT_NE(r.content_security_policy->find("style-src 'self' 'unsafe-inline' 'nonce-" + nonce + "';"),
              std::string::npos)
        << *r.content_security_policy;
    // The hashes follow the configured sources directly, so no script nonce was added for a page
    // without a script token.
    EXPECT_NE(r.content_security_policy->find("script-src 'self' 'wasm-unsafe-eval' 'sha256-AAA=' 'sha256-BBB=' "
                                              "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='; "),
              std::string::npos)
        << *r.content_security_policy;
    EXPECT_EQ(r.body.find(embedded::kStyleNonceToken), std::string::npos);
    seen.push_back(nonce);
  }
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_NE(seen[1], seen[2]);
}

TEST_F(ServedFrontEnd, OnlyPagesCarryAPolicyAndMissingDataIs404) {
  auto script = get("/assets/index.js");
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.body, "console.log(1)");
  EXPECT_FALSE(script.content_security_policy);
  auto sub = get("/docs/");
  // This page has no entry among the fixture's page hashes and still gets a policy.
  EXPECT_TRUE(sub.content_security_policy);
  EXPECT_EQ(sub.body, "<!DOCTYPE html><p>docs</p>");
  auto missing = get("/demo/coding/none.json");
  EXPECT_EQ(missing.status, 404);
  EXPECT_FALSE(missing.content_security_policy);
  EXPECT_EQ(get("/assets/none.js").status, 404);
}

// The other tests here pass counters, so this is the one place where the real nonce source runs.
TEST(Policy, SecureNoncesDiffer) { EXPECT_NE(secure_nonce(), secure_nonce()); }

}  // namespace
}  // namespace tindrel::desktop::serving
