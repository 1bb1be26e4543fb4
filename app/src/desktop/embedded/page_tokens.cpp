/*
 * Prepares a page for serving: style tags get the nonce placeholder, and the text of each script
 * is hashed for the security policy. prepare_page() walks the HTML once from '<' to '<', skipping
 * comments and the contents of style and script elements. It copies the page in stretches, writing
 * only where a style tag changes; scripts pass through as they are.
 */
#include "desktop/embedded/page_tokens.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cctype>
#include <optional>

#include "core/ascii.hpp"
#include "desktop/embedded/nonce_tokens.hpp"

namespace tindrel::desktop::embedded {
namespace {

bool iequals_at(std::string_view text, std::size_t at, std::string_view word) {
  // The bound comes first because substr throws when the position lies past the end.
  return at <= text.size() && core::ascii_istarts_with(text.substr(at), word);
}

std::size_t ifind(std::string_view text, std::string_view word, std::size_t from) {
  for (std::size_t i = from; i + word.size() <= text.size(); ++i) {
    if (iequals_at(text, i, word)) return i;
  }
  return std::string_view::npos;
}

// Keeps a longer name such as "<styles" from passing for "<style".
bool ends_name(char c) { return c == '>' || c == '/' || std::isspace(static_cast<unsigned char>(c)); }

// The end ('>') of the start tag beginning at `at`, quotes respected; npos when unterminated.
std::size_t tag_end(std::string_view html, std::size_t at) {
  char quote = 0;
  for (std::size_t i = at; i < html.size(); ++i) {
    char c = html[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

// Positions count from the start of the whole page, not of the tag, so prepare_page() can cut the
// page at them.
struct Attribute {
  std::size_t value_begin = 0, value_end = 0;  // the value's text, quotes excluded
  bool bare = false;                           // no "=" at all
};

// The nonce attribute of the start tag html[begin, end), if it has one.
std::optional<Attribute> nonce_attribute(std::string_view html, std::size_t begin, std::size_t end) {
  std::size_t i = begin;
  while (i < end && !std::isspace(static_cast<unsigned char>(html[i]))) ++i;  // the tag name
  while (i < end) {
    while (i < end && (std::isspace(static_cast<unsigned char>(html[i])) || html[i] == '/')) ++i;
    std::size_t name = i;
    while (i < end && html[i] != '=' && !std::isspace(static_cast<unsigned char>(html[i])) && html[i] != '/') ++i;
    bool is_nonce = i - name == 5 && iequals_at(html, name, "nonce");
    while (i < end && std::isspace(static_cast<unsigned char>(html[i]))) ++i;
    if (i >= end || html[i] != '=') {
      // An empty range after the name and any spaces, where prepare_page() inserts the equals sign
      // and the quoted token.
      if (is_nonce) return Attribute{i, i, true};
      continue;
    }
    ++i;
    while (i < end && std::isspace(static_cast<unsigned char>(html[i]))) ++i;
    Attribute a;
    if (i < end && (html[i] == '"' || html[i] == '\'')) {
      char q = html[i++];
      a.value_begin = i;
      while (i < end && html[i] != q) ++i;
      a.value_end = i;
      if (i < end) ++i;
    } else {
      a.value_begin = i;
      while (i < end && !std::isspace(static_cast<unsigned char>(html[i]))) ++i;
      a.value_end = i;
    }
    if (is_nonce) return a;
  }
  return std::nullopt;
}

}  // namespace

PreparedPage prepare_page(std::string_view html) {
  PreparedPage out;
  out.html.reserve(html.size() + 64);
  // Everything before `copied` is already in the output, while `i` is where the search goes on;
  // `copied` moves only when a style tag is rewritten.
  std::size_t copied = 0;
  std::size_t i = 0;
  while ((i = html.find('<', i)) != std::string_view::npos) {
    if (html.substr(i, 4) == "<!--") {
      auto close = html.find("-->", i + 4);
      i = close == std::string_view::npos ? html.size() : close + 3;
      continue;
    }
    const bool style = iequals_at(html, i + 1, "style") && i + 6 < html.size() && ends_name(html[i + 6]);
    const bool script = iequals_at(html, i + 1, "script") && i + 7 < html.size() && ends_name(html[i + 7]);
    if (!style && !script) {
      ++i;
      continue;
    }
    std::size_t end = tag_end(html, i);
    // An unterminated tag ends the scan; the append after the loop still copies the rest of the
    // page unchanged.
    if (end == std::string_view::npos) break;
    std::size_t content = end + 1;
    std::size_t close = ifind(html, style ? "</style" : "</script", content);
    // An element that is never closed runs to the end of the page.
    if (close == std::string_view::npos) close = html.size();
    if (style) {
      if (auto nonce = nonce_attribute(html, i + 1, end)) {
        // Only the value is replaced and the page's own quotes stay: nonce="abc" keeps both quote
        // marks and has abc exchanged for the token.
        out.html.append(html.substr(copied, nonce->value_begin - copied));
        if (nonce->bare) {
          out.html.append("=\"").append(kStyleNonceToken).append("\"");
        } else {
          out.html.append(kStyleNonceToken);
        }
        copied = nonce->value_end;
      } else {
        // Without a nonce, the attribute goes in right after the six characters of "<style", ahead
        // of any other attributes.
        out.html.append(html.substr(copied, i + 6 - copied));
        out.html.append(" nonce=\"").append(kStyleNonceToken).append("\"");
        copied = i + 6;
      }
    } else {
      // The hash covers the exact bytes between the tags, spaces and line breaks included, so a
      // later change to a script's text would make it stop matching.
      out.script_hashes.push_back(sha256_source(html.substr(content, close - content)));
    }
    // Going on from the closing tag keeps a '<' inside a script or style from being read as a tag.
    i = close;
  }
  out.html.append(html.substr(copied));
  return out;
}

std::string sha256_source(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  // Base64 turns each started group of three bytes into four characters: 32 bytes make 11 groups,
  // so 44 characters, plus one for the terminating zero that EVP_EncodeBlock writes and leaves out
  // of its count.
  unsigned char b64[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  int n = EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<const char*>(b64), static_cast<std::size_t>(n)) + "'";
}

}  // namespace tindrel::desktop::embedded
