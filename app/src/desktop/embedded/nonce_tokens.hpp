#pragma once
// Placeholders the build puts into a page's nonce attributes; the serving replaces each one by a
// fresh nonce. Neither can occur in real page text by accident.
#include <string_view>

namespace tindrel::desktop::embedded {
inline constexpr std::string_view kStyleNonceToken = "__tindrel_style_nonce_7f3a9c__";
inline constexpr std::string_view kScriptNonceToken = "__tindrel_script_nonce_7f3a9c__";
}  // namespace tindrel::desktop::embedded
