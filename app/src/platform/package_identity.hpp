#pragma once
// Package identity of the running process. Linux has no application packages with an
// identity, so the stand-in always answers "no package"; the codes keep the seam of the
// packaged build.
#include <cstdint>

namespace tindrel::platform {
inline constexpr std::int32_t APPMODEL_ERROR_NO_PACKAGE = 15700;
inline constexpr std::int32_t ERROR_INSUFFICIENT_BUFFER = 122;

// Result of asking for the package's full name with no buffer.
std::int32_t current_package_full_name_status();
}  // namespace tindrel::platform
