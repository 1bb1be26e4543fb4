/*
 * Finds the JSON in a model's answer, which may be bare, fenced or surrounded by prose. The answer
 * is trimmed, then tried from the strictest reading to the loosest, and the first candidate that
 * parses as JSON is returned as a copy. The helpers work on views into the answer and copy nothing
 * until then. If all attempts fail, the error carries a short preview.
 */
#include "extraction/json_cutout.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "core/json/events.hpp"

namespace tindrel::extraction {
namespace {

// Unicode's White_Space set. The malformed marker 0xFFFFFFFF lies outside it, so trimming stops at
// broken bytes.
bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The code point of the UTF-8 sequence text[at, at + length); 0xFFFFFFFF when malformed.
std::uint32_t code_point(std::string_view text, std::size_t at, std::size_t length) {
  auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[at + i])); };
  // Strips the length bits and joins six bits per following byte: E3 80 80 gives 3 << 12, which is
  // U+3000.
  switch (length) {
    case 1: return b(0) < 0x80 ? b(0) : 0xFFFFFFFF;
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    case 4: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    default: return 0xFFFFFFFF;
  }
}

std::size_t sequence_length(char lead) {
  auto c = static_cast<unsigned char>(lead);
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 0;
}

std::string_view trim(std::string_view text) {
  while (!text.empty()) {
    std::size_t n = sequence_length(text.front());
    // The length tests come first, since code_point would otherwise read past the end of a cut-off
    // character.
    if (n == 0 || n > text.size() || !is_white_space(code_point(text, 0, n))) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    // Steps back over at most three continuation bytes, as a UTF-8 character has at most four
    // bytes.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && is_continuation(text[start])) --start;
    std::size_t n = text.size() - start;
    // The lead byte must announce exactly the bytes found, or the tail is malformed and stays.
    if (sequence_length(text[start]) != n || !is_white_space(code_point(text, start, n))) break;
    text.remove_suffix(n);
  }
  return text;
}

bool is_object_text(std::string_view text) {
  return !text.empty() && text.front() == '{' && text.back() == '}' && core::json::is_json_text(text);
}

// The content between `opening` and the next closing fence, trimmed; empty when either is missing.
std::string_view fenced(std::string_view t, std::string_view opening, bool& found) {
  // `found` tells an empty block from a missing fence; both give an empty view.
  found = false;
  auto open = t.find(opening);
  if (open == std::string_view::npos) return {};
  auto start = open + opening.size();
  // The nearest fence ends the block, even one inside a JSON string. Such a cut fails the JSON
  // check and leaves the answer to the later attempts.
  auto close = t.find("```", start);
  if (close == std::string_view::npos) return {};
  found = true;
  return trim(t.substr(start, close - start));
}

// From the first "{" to the brace that closes it, strings respected; empty when unbalanced.
std::string_view balanced_object(std::string_view t) {
  auto first = t.find('{');
  if (first == std::string_view::npos) return {};
  int depth = 0;
  bool in_string = false;
  bool skip_next = false;
  for (std::size_t i = first; i < t.size(); ++i) {
    char c = t[i];
    if (skip_next) {
      skip_next = false;
      continue;
    }
    if (c == '"') {
      in_string = !in_string;
    } else if (c == '\\') {
      // A backslash escapes only inside a string, so \" there does not end it.
      skip_next = in_string;
    } else if (c == '{' && !in_string) {
      ++depth;
    } else if (c == '}' && !in_string) {
      // In x {"a":"}"} y the brace within quotes is skipped and the last one brings the depth to
      // 0, giving {"a":"}"}.
      if (--depth == 0) return t.substr(first, i - first + 1);
    }
  }
  return {};
}

std::string preview(std::string_view t) {
  if (t.size() <= 200) return std::string(t);
  // More than 200 bytes are present, so t[cut] is valid. A three-byte character at 199 to 201
  // moves the cut to 199.
  std::size_t cut = 200;
  // Stop before a character that the cut would split.
  while (cut > 0 && is_continuation(t[cut])) --cut;
  return std::string(t.substr(0, cut));
}

}  // namespace

std::expected<std::string, std::string> extract_json_from_response(std::string_view answer) {
  std::string_view t = trim(answer);
  if (is_object_text(t)) return std::string(t);
  bool found = false;
  // A block marked json may hold any JSON value, an array too; the other attempts accept only
  // objects.
  if (auto content = fenced(t, "```json", found); found && core::json::is_json_text(content)) {
    return std::string(content);
  }
  if (auto content = fenced(t, "```\n", found); found && is_object_text(content)) {
    return std::string(content);
  }
  if (auto candidate = balanced_object(t); !candidate.empty() && core::json::is_json_text(candidate)) {
    return std::string(candidate);
  }
  return std::unexpected(fmt::format("Could not extract valid JSON from response. Content preview: {}", preview(t)));
}

}  // namespace tindrel::extraction
