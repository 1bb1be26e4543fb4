/*
 * Checks and stores the geometry reported for the overlay, and puts it back later. Saving passes
 * through geometry_rejection and then rewrites four fields of the settings under the file lock.
 * Restoring moves the window first, then picks a size from the saved one or the screen's, limited
 * by the constants in the header. GeometryMode decides whether a failed step ends the restore or
 * is logged.
 */
#include "window/geometry.hpp"

#include <algorithm>
#include <cmath>

#include "core/log.hpp"
#include "settings/store.hpp"

namespace tindrel::window {
namespace {

spdlog::logger& log() { return core::log::target("tindrel_app_lib"); }

bool in_position_range(std::int64_t v) { return v >= -kPositionLimit && v <= kPositionLimit; }

// Doubles to unsigned 32-bit: negative gives 0, beyond the range the largest value.
std::uint32_t to_u32(double v) {
  // The negated test also catches NaN, which fails every comparison; casting it to an integer
  // would be undefined.
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

// A monitor counts when the call succeeds and names one: first the window's own, then the primary,
// then the assumed size.
LogicalSize screen_of(desktop::Window& window) {
  if (auto m = window.current_monitor(); m && *m) return logical_size(**m);
  if (auto m = window.primary_monitor(); m && *m) return logical_size(**m);
  return kAssumedScreen;
}

}  // namespace

std::optional<std::string> geometry_rejection(std::int32_t x, std::int32_t y, std::uint32_t width,
                                              std::uint32_t height) {
  // The limits themselves pass: 200x300 and 7680x4320 are saved, 199x300 is not. Size is tested
  // before position, so a geometry wrong in both is reported for its size.
  if (width > kLargestSaved.width || height > kLargestSaved.height) {
    return fmt::format("Ignoring corrupted window geometry: {}x{} (max allowed: {}x{})", width, height,
                       kLargestSaved.width, kLargestSaved.height);
  }
  if (width < kSmallestSaved.width || height < kSmallestSaved.height) {
    return fmt::format("Ignoring too-small window geometry: {}x{} (min allowed: {}x{})", width, height,
                       kSmallestSaved.width, kSmallestSaved.height);
  }
  if (!in_position_range(x) || !in_position_range(y)) {
    return fmt::format("Ignoring out-of-bounds window position: ({}, {})", x, y);
  }
  return std::nullopt;
}

LogicalSize logical_size(const desktop::Monitor& m) {
  const double scale = m.scale_factor;
  // A 2560 pixel width at scale 1.5 is 1706.67, which becomes 1706.
  return LogicalSize{to_u32(static_cast<double>(m.width) / scale), to_u32(static_cast<double>(m.height) / scale)};
}

LogicalSize first_launch_size(LogicalSize screen) {
  // A 1920x1080 screen gives 480x756. On 1000x500 the results 250 and 350 are raised to 300x400.
  const double w = std::round(0.25 * static_cast<double>(screen.width));
  const double h = std::round(0.7 * static_cast<double>(screen.height));
  return LogicalSize{std::max(to_u32(w), kSmallestApplied.width), std::max(to_u32(h), kSmallestApplied.height)};
}

LogicalSize fitted_size(LogicalSize saved, LogicalSize screen) {
  // The maximum is taken last, so a width of 800 on a 250 wide screen becomes 250, then 300.
  // std::clamp would not do, as its bounds may not cross.
  return LogicalSize{std::max(std::min(saved.width, screen.width), kSmallestApplied.width),
                     std::max(std::min(saved.height, screen.height), kSmallestApplied.height)};
}

core::Outcome save_window_geometry(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
  if (auto warning = geometry_rejection(x, y, width, height)) {
    log().warn("{}", *warning);
    // A refused geometry still replies as a success, and the settings keep the values they had.
    return core::reply_null();
  }
  // Read, change and write under the file's lock, so no other save lands in between.
  auto held = settings::hold_settings_file();
  auto document = settings::load_settings();
  if (!document) return core::fail(std::move(document.error()));
  document->ui.windowX = x;
  document->ui.windowY = y;
  document->ui.windowWidth = width;
  document->ui.windowHeight = height;
  if (auto saved = settings::save_settings(*document); !saved) return core::fail(std::move(saved.error()));
  return core::reply_null();
}

std::expected<void, std::string> restore_window_geometry(desktop::Window& window, const settings::UiSettings& ui,
                                                         GeometryMode mode) {
  const bool stop = mode == GeometryMode::Stop;
  if (ui.windowX && ui.windowY) {
    // Tested again on the way out, so a stored coordinate beyond 10000 either way is not applied.
    // Sizing goes ahead regardless.
    if (in_position_range(*ui.windowX) && in_position_range(*ui.windowY)) {
      if (auto moved = window.set_position(*ui.windowX, *ui.windowY); !moved) {
        if (stop) return std::unexpected(fmt::format("Failed to set window position: {}", moved.error()));
        log().warn("Pre-show set_position failed: {}", moved.error());
      }
    } else if (stop) {
      log().warn("Skipping invalid saved position: ({}, {})", *ui.windowX, *ui.windowY);
    }
  }
  // Asked after the move, so the size can be limited by the display the window was just placed on.
  const LogicalSize screen = screen_of(window);
  LogicalSize size;
  // A width without a height, or the reverse, counts as no saved size.
  if (ui.windowWidth && ui.windowHeight) {
    size = fitted_size(LogicalSize{*ui.windowWidth, *ui.windowHeight}, screen);
  } else {
    size = first_launch_size(screen);
    if (stop) {
      log().debug("First launch: sizing window to {}x{} (screen: {}x{})", size.width, size.height, screen.width,
                  screen.height);
    }
  }
  if (auto sized = window.set_size(size.width, size.height); !sized) {
    if (stop) return std::unexpected(fmt::format("Failed to set window size: {}", sized.error()));
    log().warn("Pre-show set_size failed: {}", sized.error());
  }
  return {};
}

}  // namespace tindrel::window
