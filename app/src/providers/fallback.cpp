/*
 * Decides from an error text alone whether a failed request deserves a second try, and with which
 * model and key. The text is lower-cased once and searched for known phrases; if it qualifies,
 * fallback_call looks up the fallback model and then that model's key. The caller's notes are
 * called on the way, at most one for each call, and with_fallback makes the actual repetition from
 * the result.
 */
#include "providers/fallback.hpp"

#include <array>
#include <string>

#include "core/ascii.hpp"
#include "credentials/key_resolution.hpp"
#include "models/queries.hpp"

namespace tindrel::providers {
namespace {

// Phrases are compared with lower-cased text, so they must be lower case themselves; their order
// does not matter, since one hit is enough. The size must match the number of phrases: with too
// few, the rest would be empty views, which find reports at position 0 in any text, and every
// error would become eligible.
constexpr std::array<std::string_view, 39> kPhrases = {"timeout",
                                                       "timed out",
                                                       "connection refused",
                                                       "connection reset",
                                                       "dns resolution",
                                                       "dns error",
                                                       "dns lookup",
                                                       "network error",
                                                       "network unreachable",
                                                       "network is unreachable",
                                                       "tls handshake",
                                                       "tls error",
                                                       "ssl error",
                                                       "ssl handshake",
                                                       "broken pipe",
                                                       "connection closed",
                                                       "status 500",
                                                       "status 502",
                                                       "status 503",
                                                       "status 504",
                                                       "http 500",
                                                       "http 502",
                                                       "http 503",
                                                       "http 504",
                                                       "500 internal server error",
                                                       "502 bad gateway",
                                                       "503 service unavailable",
                                                       "504 gateway timeout",
                                                       "internal server error",
                                                       "bad gateway",
                                                       "service unavailable",
                                                       "gateway timeout",
                                                       "server error",
                                                       "overloaded",
                                                       "status 429",
                                                       "http 429",
                                                       "429 too many requests",
                                                       "rate limit",
                                                       "too many requests"};

// Lower-cases as far as matching ASCII phrases can tell: ASCII letters, and the only two
// characters whose Unicode lower case holds ASCII (KELVIN SIGN → "k", İ → "i" + U+0307).
// Every other character lower-cases to non-ASCII text and can never be part of a phrase.
std::string lower_for_matching(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (text.substr(i).starts_with("\xE2\x84\xAA")) {  // U+212A
      out += 'k';
      // The loop's own ++i skips the first byte of the character, so 2 more cover the three bytes
      // of U+212A; below, 1 more covers the two bytes of U+0130.
      i += 2;
    } else if (text.substr(i).starts_with("\xC4\xB0")) {  // U+0130
      out += "i\xCC\x87";
      i += 1;
    } else {
      out += core::ascii_lower(c);
    }
  }
  return out;
}

}  // namespace

bool is_fallback_eligible_error(std::string_view error_text) {
  const std::string lower = lower_for_matching(error_text);
  for (auto phrase : kPhrases) {
    if (lower.find(phrase) != std::string::npos) return true;
  }
  // Reached only when no phrase was found. "Streaming error: unexpected end" is eligible here,
  // while "Streaming error: failed to parse chunk" is not. The word "parse" has no say in a text
  // that already matched a phrase above.
  return lower.find("streaming error") != std::string::npos && lower.find("parse") == std::string::npos;
}

std::optional<FallbackCall> fallback_call(std::string_view model, const std::string& error,
                                          const FallbackNotes& notes) {
  // An error that is not eligible ends here without any note, so the notes speak only of failures
  // that could have been repeated.
  if (!is_fallback_eligible_error(error)) return std::nullopt;
  const auto fallback = models::model_fallback(model);
  if (!fallback) {
    if (notes.no_fallback) notes.no_fallback();
    return std::nullopt;
  }
  // The key is looked up for the fallback model, not the failed one, because the two may belong to
  // different providers.
  auto key = credentials::key_for_model(*fallback);
  if (!key) {
    if (notes.no_fallback_key) notes.no_fallback_key(models::provider_of(*fallback));
    return std::nullopt;
  }
  if (notes.falling_back) notes.falling_back(*fallback, error);
  // The result owns its model name and key; with_fallback passes views of both to the second call,
  // and they stay valid while the result lives.
  return FallbackCall{std::string(*fallback), std::move(*key)};
}

}  // namespace tindrel::providers
