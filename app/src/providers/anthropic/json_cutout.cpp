#include "providers/anthropic/json_cutout.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "core/json/events.hpp"
#include "core/unicode_space.hpp"

namespace tindrel::providers::anthropic {
namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::string_view trim(std::string_view text) { return core::trim_unicode_space(text); }

bool is_object_text(std::string_view text) {
  return !text.empty() && text.front() == '{' && text.back() == '}' && core::json::is_json_text(text);
}

// The content between `opening` and the next closing fence, trimmed; empty when either is missing.
std::string_view fenced(std::string_view t, std::string_view opening, bool& found) {
  found = false;
  auto open = t.find(opening);
  if (open == std::string_view::npos) return {};
  auto start = open + opening.size();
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
      skip_next = in_string;
    } else if (c == '{' && !in_string) {
      ++depth;
    } else if (c == '}' && !in_string) {
      if (--depth == 0) return t.substr(first, i - first + 1);
    }
  }
  return {};
}

std::string preview(std::string_view t) {
  if (t.size() <= 200) return std::string(t);
  std::size_t cut = 200;
  // Stop before a character that the cut would split.
  while (cut > 0 && is_continuation(t[cut])) --cut;
  return std::string(t.substr(0, cut));
}

// Where the JSON lies in the answer.
std::expected<std::string_view, std::string> cutout_of(std::string_view answer) {
  std::string_view t = trim(answer);
  if (is_object_text(t)) return t;
  bool found = false;
  if (auto content = fenced(t, "```json", found); found && core::json::is_json_text(content)) return content;
  if (auto content = fenced(t, "```\n", found); found && is_object_text(content)) return content;
  if (auto candidate = balanced_object(t); !candidate.empty() && core::json::is_json_text(candidate)) return candidate;
  return std::unexpected(fmt::format("Could not extract valid JSON from response. Content preview: {}", preview(t)));
}

}  // namespace

std::expected<std::string, std::string> extract_json_from_response(std::string_view answer) {
  auto cut = cutout_of(answer);
  if (!cut) return std::unexpected(std::move(cut.error()));
  return std::string(*cut);
}

std::expected<std::string, std::string> extract_json_from_response(std::string&& answer) {
  auto cut = cutout_of(answer);
  if (!cut) return std::unexpected(std::move(cut.error()));
  const auto begin = static_cast<std::size_t>(cut->data() - answer.data());
  const std::size_t size = cut->size();
  answer.erase(begin + size);
  answer.erase(0, begin);
  return std::move(answer);
}

}  // namespace tindrel::providers::anthropic
