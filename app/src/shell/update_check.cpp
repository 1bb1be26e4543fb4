/*
 * Asks the update service for the latest version and replies with its trimmed text, or with an
 * error text. White space is recognised by code point, so the trim decodes the UTF-8 rather than
 * comparing single bytes.
 */
#include "shell/update_check.hpp"

#include <fmt/format.h>

#include "core/http/clients.hpp"
#include "core/http/public_bases.hpp"
#include "shell/distribution_channel.hpp"

namespace tindrel::shell {
namespace {

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the code point starting at `i` of valid UTF-8 text and its length.
std::pair<char32_t, std::size_t> code_point_at(std::string_view s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return {b, 1};
  std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  // U+3000 is E3 80 80: 0xE3 & 0x0F gives 3, and two shifts by 6 give 0x3000.
  char32_t c = b & (0x3F >> (len - 1));
  for (std::size_t k = 1; k < len && i + k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return {c, len};
}

}  // namespace

std::string trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto [c, len] = code_point_at(text, begin);
    if (!is_unicode_space(c)) break;
    begin += len;
  }
  // `end` moves only past characters that are not space, so inner blanks stay and trailing ones
  // drop off. Text of blanks alone leaves `end` equal to `begin` and gives an empty string.
  std::size_t end = begin;
  for (std::size_t i = begin; i < text.size();) {
    auto [c, len] = code_point_at(text, i);
    i += len;
    if (!is_unicode_space(c)) end = i;
  }
  return std::string(text.substr(begin, end - begin));
}

core::Outcome check_latest_version() {
  // The Store channel gets an empty text, and no request is sent.
  if (DISTRIBUTION_CHANNEL() == DistributionChannel::MicrosoftStore) return core::reply_text("");
  const std::string url = core::http::public_bases().update_service + "/api/version/latest";
  auto request = core::http::Request::get(url, std::chrono::seconds(3));
  request.max_redirects = 5;  // as a browser would, within the same time-out
  auto response = core::http::APP_HTTP_CLIENT().send(std::move(request));
  if (!response) return core::fail(fmt::format("Failed to check for updates: {}", response.error().text));
  if (!response->is_success())
    return core::fail(fmt::format("Update check returned error status: {}",
                                  core::http::status_error_text(response->status(), url)));
  auto body = response->read_all();
  if (!body) return core::fail(fmt::format("Failed to read response: {}", body.error().text));
  // The body is made valid UTF-8 before the trim, whose decoder relies on it.
  return core::reply_text(trim_unicode_space(core::http::utf8_lossy(*body)));
}

}  // namespace tindrel::shell
