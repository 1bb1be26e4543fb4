#pragma once
// Deep links: the one handed over on the command line waits here until the page takes it.
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tindrel::shell {

inline constexpr std::string_view kDeepLinkPrefix = "tindrel://";

struct PendingDeepLink {
  std::mutex mutex;
  std::optional<std::string> url;
};

// The first argument, program path included, that begins with the scheme prefix.
std::optional<std::string> find_cold_launch_deep_link(std::span<const std::string> argv);

}  // namespace tindrel::shell
