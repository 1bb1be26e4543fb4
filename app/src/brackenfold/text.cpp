/*
 * Reduces a description to its first line; trimming comes first, so leading blank lines do not
 * give an empty result.
 */
#include "brackenfold/text.hpp"

#include "core/unicode_space.hpp"

#include <cstdint>
#include <optional>

namespace tindrel::brackenfold {

std::string short_description(std::string_view description) {
  std::string_view trimmed = core::trim_unicode_space(description);
  const auto feed = trimmed.find('\n');
  if (feed == std::string_view::npos) return std::string(trimmed);
  // For "Two Sum\r\nGiven", feed is 8, the cut leaves "Two Sum\r", and the next step drops the
  // "\r".
  std::string_view line = trimmed.substr(0, feed);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return std::string(line);
}

}  // namespace tindrel::brackenfold
