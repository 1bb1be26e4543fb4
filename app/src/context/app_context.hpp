#pragma once
// The application's identity, its one window and its configuration (the program adds the page).
#include "desktop/builder.hpp"

namespace tindrel::context {

inline constexpr std::string_view kIdentifier = "com.tindrel.tindrel-ai";
inline constexpr std::string_view kProductName = "Tindrel";
inline constexpr std::string_view kVersion = "1.4.1";

desktop::WindowDefinition main_window_definition();
// Identity, window, security policy, deep-link schemes and permission grant, or what is wrong
// with the built-in configuration files (the start-up reports it and ends with 101).
desktop::Result<desktop::AppConfig> app_config();

}  // namespace tindrel::context
