#pragma once
// Deep links: the one handed over on the command line waits here until the page takes it.
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/app.hpp"

namespace tindrel::app_shell {

inline constexpr std::string_view kDeepLinkPrefix = "tindrel://";
inline constexpr std::string_view kDeepLinkScheme = "tindrel";

struct PendingDeepLink {
  std::mutex mutex;
  std::optional<std::string> url;
};

// The first argument, program path included, that begins with the scheme prefix.
std::optional<std::string> find_cold_launch_deep_link(std::span<const std::string> argv);

// A later launch reached this one: the deep-link plugin learns of all its arguments and the page
// gets the first link as "deep-link-received". The pending deep link stays as it is.
void on_second_instance(desktop::AppHandle& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace tindrel::app_shell
