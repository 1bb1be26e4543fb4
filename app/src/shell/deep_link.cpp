/*
 * Scans the arguments in order with a case-sensitive prefix test and copies the first match.
 */
#include "shell/deep_link.hpp"

namespace tindrel::shell {

std::optional<std::string> find_cold_launch_deep_link(std::span<const std::string> argv) {
  for (const auto& arg : argv) {
    if (arg.starts_with(kDeepLinkPrefix)) return arg;
  }
  return std::nullopt;
}

}  // namespace tindrel::shell
