/*
 * Answers four requests about the desktop: list the displays, list the windows, picture one
 * window, picture a whole display. The listings are built as JSON arrays, while pictures go
 * through reply_for, which writes the PNG as Base64 into a hand-built JSON object. capture_window
 * asks the facility for the window itself and, if that fails, lets fallback_capture cut it out of
 * a display's picture. Failures reach the caller as text through core::fail.
 */
#include "capture/commands.hpp"

#include <nlohmann/json.hpp>

#include "capture/crop.hpp"
#include "capture/png_base64.hpp"
#include "capture/png_writer.hpp"
#include "core/log.hpp"

namespace tindrel::capture {
namespace {

using nlohmann::ordered_json;

spdlog::logger& log() { return core::log::target("tindrel_app_lib::capture"); }

// Written by hand: Base64 needs no escaping, and a JSON writer would walk megabytes of it.
constexpr std::string_view kDataHead = R"({"data":")";
// The members after the text, and the envelope the bridge writes in the reply's memory.
constexpr std::size_t kTailRoom = 256;

// The leading quote closes the "data" string and the doubled brace prints as one: 800, 600 and
// "window" give ","width":800,"height":600,"method":"window"}. The method goes in unescaped, so it
// must be a plain literal, as the callers here pass.
std::string result_tail(std::uint32_t width, std::uint32_t height, const char* method) {
  return fmt::format(R"(","width":{},"height":{},"method":"{}"}})", width, height, method);
}

// The reply for a picture, its PNG's Base64 written straight into the reply's text.
struct Reply {
  std::string text;
  // Size of the PNG itself, not of its Base64 text; the commands use it for their debug lines.
  std::size_t png_bytes = 0;
};
// Builds the object in three appends to one string: head, Base64, tail. The order matters, since
// the text is valid JSON only once the tail is on; on an encoding error the partial text is
// dropped.
std::expected<Reply, std::string> reply_for(const platform::PixelRows& rows, const char* method) {
  Reply r{std::string(), 0};
  r.text.assign(kDataHead);
  auto png = append_png_base64(rows, r.text, kTailRoom);
  if (!png) return std::unexpected(std::move(png.error()));
  r.png_bytes = *png;
  r.text += result_tail(rows.width, rows.height, method);
  return r;
}

// The primary display, else the first; a failed question counts as no.
const DisplayEntry& capture_display(const std::vector<DisplayEntry>& displays) {
  for (const auto& d : displays) {
    if (d.is_primary && *d.is_primary) return d;
  }
  // Needs a non-empty list; capture_fullscreen and fallback_capture both turn an empty one away
  // before they get here.
  return displays.front();
}

// The display that shows most of the window; the capture display when none shows any of it
// (or the window's place is unknown).
const DisplayEntry& display_holding(const std::vector<DisplayEntry>& displays, const WindowEntry& w) {
  if (!w.x || !w.y || !w.width || !w.height) return capture_display(displays);
  const DisplayEntry* best = nullptr;
  std::uint64_t best_area = 0;
  for (const auto& d : displays) {
    if (!d.x || !d.y || !d.width || !d.height) continue;
    // No picture exists yet, so the display's own size stands in for the picture's. With two
    // 1920x1080 displays side by side and an 800x600 window at (1800, 100), the first shows
    // 120x600 = 72000 pixels and the second 680x600 = 408000, so the second is chosen.
    auto part = window_in_display_image(ScreenBox{*w.x, *w.y, *w.width, *w.height}, *d.x, *d.y, *d.width, *d.height);
    // Widened before the multiplication, because 65536 x 65536 would wrap to 0 in 32 bits.
    const std::uint64_t area = part ? std::uint64_t{part->width} * part->height : 0;
    // The strict comparison keeps the earlier display on a tie and never picks one that shows
    // nothing of the window.
    if (area > best_area) best = &d, best_area = area;
  }
  return best ? *best : capture_display(displays);
}

// Takes the picture of the display that holds the window and cuts the window's rectangle out of
// it. The picture shows whatever is on the screen there, so capture_window must have refused
// windows that are not on screen before calling this.
core::Outcome fallback_capture(CaptureFacility& facility, const WindowEntry& window) {
  log().debug("Using screen capture fallback for window");
  auto displays = facility.displays();
  if (!displays) return core::fail(fmt::format("Failed to enumerate monitors for fallback: {}", displays.error()));
  if (displays->empty()) return core::fail("No monitors detected for fallback");
  const DisplayEntry& display = display_holding(*displays, window);
  auto image = facility.capture_display(display);
  if (!image) return core::fail(fmt::format("Failed to capture monitor for fallback: {}", image.error()));
  // display_holding gets by without the window's bounds, but the crop cannot: without all four
  // there is no telling which pixels belong to the window, so the command fails rather than send
  // the whole display.
  if (!window.x) return core::fail(fmt::format("Failed to get window X coordinate: {}", window.x.error()));
  if (!window.y) return core::fail(fmt::format("Failed to get window Y coordinate: {}", window.y.error()));
  if (!window.width) return core::fail(fmt::format("Failed to get window width: {}", window.width.error()));
  if (!window.height) return core::fail(fmt::format("Failed to get window height: {}", window.height.error()));
  if (image->width == 0 || image->height == 0) return core::fail("Cannot crop from empty screen capture");
  // The picture's pixel (0, 0) is the display's origin on the screen; a crop that ignored it
  // would send another part of the screen.
  auto rect = window_in_display_image(ScreenBox{*window.x, *window.y, *window.width, *window.height},
                                      display.x.value_or(0), display.y.value_or(0), image->width, image->height);
  // No overlap with the picture: a window at x = 2000 on a 1920 pixel wide picture with origin 0
  // has left 2000 and right cut to 1920.
  if (!rect) return core::fail("Cannot crop from empty screen capture");
  // The rectangle was cut to the picture's own width and height, so the crop stays inside it.
  platform::RgbaImage cropped = platform::crop_image(*image, rect->x, rect->y, rect->width, rect->height);
  // Only after the crop has read the picture, as the move gives it up.
  facility.recycle(std::move(*image));
  auto reply = reply_for(platform::rows_of(cropped), "window-fallback");
  if (!reply) return core::fail(fmt::format("Failed to encode PNG: {}", reply.error()));
  log().debug("Window capture via fallback complete: {}x{} ({} bytes)", rect->width, rect->height, reply->png_bytes);
  return std::move(reply->text);
}

}  // namespace

core::Outcome list_screens(CaptureFacility& facility) {
  auto displays = facility.displays();
  if (!displays) return core::fail(fmt::format("Failed to enumerate monitors: {}", displays.error()));
  // Starts as an array, since a default ordered_json is null and an empty list should still go out
  // as [].
  ordered_json out = ordered_json::array();
  for (const auto& d : *displays) {
    ordered_json s;
    s["id"] = d.id;
    // Values the desktop could not tell become 0 or false, so the display stays in the list.
    s["x"] = d.x.value_or(0);
    s["y"] = d.y.value_or(0);
    s["width"] = d.width.value_or(0);
    s["height"] = d.height.value_or(0);
    s["is_primary"] = d.is_primary.value_or(false);
    out.push_back(std::move(s));
  }
  return core::reply_json(out);
}

core::Outcome list_windows(CaptureFacility& facility) {
  log().debug("Enumerating windows");
  auto windows = facility.windows();
  if (!windows) return core::fail(fmt::format("Failed to enumerate windows: {}", windows.error()));
  ordered_json out = ordered_json::array();
  for (const auto& w : *windows) {
    // Choosing the overlay itself as the capture target would only capture the overlay.
    if (!w.on_screen || w.own) continue;
    std::string title;
    if (w.title) {
      title = *w.title;
    } else {
      log().warn("Failed to get title for window {}: {}", w.id, w.title.error());
    }
    // An unknown width stays 0 and an unknown title stays empty, so the size and title test below
    // drops the window after the warning.
    std::uint32_t width = 0;
    if (w.width) {
      width = *w.width;
    } else {
      log().warn("Failed to get width for window {}: {}", w.id, w.width.error());
    }
    if (!w.height) {
      log().warn("Failed to get height for window {}: {}", w.id, w.height.error());
      continue;
    }
    // Both sides need at least 100 pixels: 100x100 is listed, 99x500 is not.
    if (title.empty() || width < 100 || *w.height < 100) continue;
    std::string app_name;
    if (w.app_name) {
      app_name = *w.app_name;
    } else {
      log().warn("Failed to get app_name for window {}: {}", w.id, w.app_name.error());
    }
    // Unlike the size, a missing position does not drop the window; it is listed at 0.
    if (!w.x) log().warn("Failed to get x coordinate for window {}: {}", w.id, w.x.error());
    if (!w.y) log().warn("Failed to get y coordinate for window {}: {}", w.id, w.y.error());
    ordered_json entry;
    entry["id"] = w.id;
    entry["title"] = std::move(title);
    entry["app_name"] = std::move(app_name);
    entry["x"] = w.x.value_or(0);
    entry["y"] = w.y.value_or(0);
    entry["width"] = width;
    entry["height"] = *w.height;
    out.push_back(std::move(entry));
  }
  return core::reply_json(out);
}

core::Outcome capture_window(CaptureFacility& facility, std::uint32_t window_id) {
  log().debug("Capturing window with ID: {}", window_id);
  auto windows = facility.windows();
  if (!windows) return core::fail(fmt::format("Failed to enumerate windows: {}", windows.error()));
  // Points into the windows list, which therefore has to stay alive and unchanged until the
  // capture, or its fallback, is over.
  const WindowEntry* window = nullptr;
  for (const auto& w : *windows) {
    if (w.id == window_id) {
      window = &w;
      break;
    }
  }
  if (!window) return core::fail(fmt::format("Window with ID {} not found", window_id));
  // The screen at its place shows another window: that must not be sent as this one.
  if (!window->on_screen) {
    return core::fail(fmt::format("Window {} is not visible (minimised or on another workspace)", window_id));
  }

  // These four serve the log lines only, so an unreadable one is warned about and the capture goes
  // on. Title and app name are read first, so that the size warnings can name the window.
  std::string title, app_name;
  std::uint32_t width = 0, height = 0;
  if (window->title) {
    title = *window->title;
  } else {
    log().warn("Failed to get title for window {}: {}", window_id, window->title.error());
  }
  if (window->app_name) {
    app_name = *window->app_name;
  } else {
    log().warn("Failed to get app_name for window {}: {}", window_id, window->app_name.error());
  }
  if (window->width) {
    width = *window->width;
  } else {
    log().warn("Failed to get width for window {} (title: '{}', app: '{}'): {}", window_id, title, app_name,
               window->width.error());
  }
  if (window->height) {
    height = *window->height;
  } else {
    log().warn("Failed to get height for window {} (title: '{}', app: '{}'): {}", window_id, title, app_name,
               window->height.error());
  }
  log().debug("Capturing window: {} ({}) - {}x{}", title, app_name, width, height);

  auto image = facility.capture_window(*window);
  if (!image) {
    log().warn("Failed to capture window directly: {}. Attempting fallback.", image.error());
    return fallback_capture(facility, *window);
  }
  auto reply = reply_for(platform::rows_of(*image), "window");
  // The size is copied because the next line gives the picture away. Recycling comes after the
  // encoding, which reads the pixels, but before the check of reply, so the picture goes back even
  // when encoding failed.
  const std::uint32_t w = image->width, h = image->height;
  facility.recycle(std::move(*image));
  if (!reply) return core::fail(fmt::format("Failed to encode PNG: {}", reply.error()));
  log().debug("Window capture complete: {}x{} ({} bytes)", w, h, reply->png_bytes);
  return std::move(reply->text);
}

core::Outcome capture_fullscreen(CaptureFacility& facility) {
  log().debug("Starting full-screen capture");
  auto displays = facility.displays();
  if (!displays) return core::fail(fmt::format("Failed to enumerate monitors: {}", displays.error()));
  if (displays->empty()) return core::fail("No monitors detected");
  const DisplayEntry& display = capture_display(*displays);
  if (log().should_log(spdlog::level::debug)) {
    log().debug("Capturing monitor: {} ({}x{})", display.id, display.width.value_or(0), display.height.value_or(0));
  }
  // The reply's text is written as the picture is encoded: the rows go from the server's memory
  // into the compressor's buffer, the compressed bytes from there into the reply as Base64.
  std::expected<Reply, std::string> reply = std::unexpected(std::string());
  std::uint32_t w = 0, h = 0;
  auto captured = facility.capture_display_rows(display, [&](const platform::PixelRows& rows) {
    w = rows.width, h = rows.height;
    reply = reply_for(rows, "fullscreen");
  });
  // Two separate outcomes: captured tells whether the desktop delivered the picture, reply whether
  // the callback could encode it.
  if (!captured) return core::fail(fmt::format("Failed to capture monitor: {}", captured.error()));
  if (!reply) return core::fail(fmt::format("Failed to encode PNG: {}", reply.error()));
  log().debug("Capture complete: {}x{} ({} bytes)", w, h, reply->png_bytes);
  return std::move(reply->text);
}

// The facility is a temporary that lives to the end of the full expression, so it outlasts the
// command and is closed right after it. Each of these four calls opens its own.
core::Outcome list_screens() { return list_screens(*open_desktop_facility()); }
core::Outcome list_windows() { return list_windows(*open_desktop_facility()); }
core::Outcome capture_window(std::uint32_t window_id) { return capture_window(*open_desktop_facility(), window_id); }
core::Outcome capture_fullscreen() { return capture_fullscreen(*open_desktop_facility()); }

}  // namespace tindrel::capture
