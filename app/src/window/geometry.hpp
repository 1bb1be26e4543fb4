#pragma once
// The overlay comes back where the user left it: saving the reported geometry within limits,
// and placing and sizing the window from the settings (or its first-launch size).
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "core/outcome.hpp"
#include "desktop/window.hpp"
#include "settings/document.hpp"

namespace tindrel::window {

struct LogicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const LogicalSize&) const = default;
};

inline constexpr LogicalSize kLargestSaved{7680, 4320};
inline constexpr LogicalSize kSmallestSaved{200, 300};
inline constexpr std::int32_t kPositionLimit = 10000;
inline constexpr LogicalSize kSmallestApplied{300, 400};
inline constexpr LogicalSize kAssumedScreen{1280, 1440};

// The warning that keeps a reported geometry from being saved, or nullopt to save it.
std::optional<std::string> geometry_rejection(std::int32_t x, std::int32_t y, std::uint32_t width,
                                              std::uint32_t height);

// A display's size in logical pixels, fractions dropped.
LogicalSize logical_size(const desktop::Monitor& monitor);
// A quarter of the screen's width and 0.7 of its height, rounded, at least the smallest size.
LogicalSize first_launch_size(LogicalSize screen);
// A saved size within the smallest size and the screen; the smallest size wins.
LogicalSize fitted_size(LogicalSize saved, LogicalSize screen);

core::Outcome save_window_geometry(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height);

// Stop: the first failed change ends with its message. Continue: failures are warnings.
enum class GeometryMode { Stop, Continue };
std::expected<void, std::string> restore_window_geometry(desktop::Window& window, const settings::UiSettings& ui,
                                                         GeometryMode mode);

}  // namespace tindrel::window
