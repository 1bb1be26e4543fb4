/*
 * Holds the text side of HTTP: header value checks, status wording, line end normalising and UTF-8
 * decoding. The normaliser and the decoder work on a stream cut at arbitrary places, so each keeps
 * a little state between calls and one object must see the pieces of one stream in order. A
 * decoder's `finish` belongs after the last piece, to account for a sequence left incomplete.
 */
#include "tdrl_openai_client/http.hpp"

#include <fmt/format.h>

namespace tdrl_openai_client::http {

// Tab is the one control character allowed. Bytes from 128 up pass, which relies on `c` being
// unsigned, and an empty value is valid.
bool is_valid_header_value(std::string_view value) {
  for (unsigned char c : value) {
    if ((c < 32 && c != '\t') || c == 127) return false;
  }
  return true;
}

std::optional<std::string_view> canonical_reason(std::uint16_t status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return std::nullopt;
  }
}

// A code outside the table keeps its number: 599 gives "599 <unknown status code>".
std::string status_with_reason(std::uint16_t status) {
  return fmt::format("{} {}", status, canonical_reason(status).value_or("<unknown status code>"));
}

// For 503 the text begins "HTTP status server error (503 Service Unavailable)". Whatever lies
// below 500 is worded as a client error, so callers choose which statuses count as errors.
std::string status_error_text(std::uint16_t status, std::string_view url) {
  std::string_view side = status >= 500 ? "server" : "client";
  return fmt::format("HTTP status {} error ({}) for url ({})", side, status_with_reason(status), url);
}

namespace {

// Length of the UTF-8 sequence that starts with `lead`, 0 when it cannot start one.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // C0 and C1 are left out because they could only start overlong forms, and leads above F4 would
  // exceed U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether `next` may stand at position `pos` (1-based) of the sequence led by `lead`.
bool valid_continuation(unsigned char lead, std::size_t pos, unsigned char next) {
  if ((next & 0xC0) != 0x80) return false;
  if (pos != 1) return true;
  // Only the first continuation byte has a narrower range for some leads: E0 and F0 exclude
  // overlong forms, ED excludes the surrogates and F4 excludes values above U+10FFFF.
  if (lead == 0xE0) return next >= 0xA0;
  if (lead == 0xED) return next <= 0x9F;
  if (lead == 0xF0) return next >= 0x90;
  if (lead == 0xF4) return next <= 0x8F;
  return true;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

// Turns CRLF and lone CR into LF. A CR is written as LF at once and a directly following LF is
// dropped, even when it opens the next piece: "a\r" then "\nb" give "a\n" and "b".
std::string LineEndNormalizer::normalize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\r') {
      out += '\n';
      after_cr_ = true;
      continue;
    }
    if (c != '\n' || !after_cr_) out += c;
    after_cr_ = false;
  }
  return out;
}

// Replaces invalid bytes with U+FFFD and holds back a sequence the piece cuts off. E2 82 yields
// nothing yet; a next piece starting with AC completes the euro sign.
std::string Utf8StreamDecoder::decode(std::string_view bytes) {
  std::string input;
  if (!pending_.empty()) {
    // The joined bytes live in a local string, because `bytes` views them while `pending_` may be
    // assigned again below.
    input = std::move(pending_);
    pending_.clear();
    input.append(bytes);
    bytes = input;
  }
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      // Runs of ASCII are the common case.
      std::size_t j = i + 1;
      while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) < 0x80) ++j;
      out.append(bytes.substr(i, j - i));
      i = j;
      continue;
    }
    std::size_t len = sequence_length(lead);
    if (len == 0) {
      out.append(kReplacement);
      ++i;
      continue;
    }
    // `k` counts the bytes of the sequence found good so far, the lead included.
    std::size_t k = 1;
    while (k < len && i + k < bytes.size() && valid_continuation(lead, k, static_cast<unsigned char>(bytes[i + k])))
      ++k;
    if (k == len) {
      out.append(bytes.substr(i, len));
      i += len;
    } else if (i + k == bytes.size()) {
      // Only reached when the bytes so far are a valid beginning, so at most three are ever held
      // back.
      pending_.assign(bytes.substr(i));  // cut by the end of this piece
      break;
    } else {
      out.append(kReplacement);  // a broken sequence stands for one replacement
      // The offending byte is not skipped, as it may start a character of its own: E2 82 41 gives
      // one replacement and then "A".
      i += k;
    }
  }
  return out;
}

// The held bytes become a single replacement, and the decoder is empty again for another stream.
std::string Utf8StreamDecoder::finish() {
  if (pending_.empty()) return {};
  pending_.clear();
  return std::string(kReplacement);
}

std::string utf8_lossy(std::string_view bytes) {
  Utf8StreamDecoder decoder;
  std::string out = decoder.decode(bytes);
  out += decoder.finish();
  return out;
}

}  // namespace tdrl_openai_client::http
