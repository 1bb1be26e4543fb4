#pragma once
// Content types of the files the page loads, by file extension.
#include <string_view>

namespace tindrel::desktop {

// "application/octet-stream" for an unknown or missing extension.
std::string_view mime_for_path(std::string_view path);

}  // namespace tindrel::desktop
