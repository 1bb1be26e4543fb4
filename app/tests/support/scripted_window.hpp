/*
 * Stands in for a real window by turning each change into a short text line. Changes pass through
 * one recorder, which looks up the line's first word in the set of failing operations and either
 * returns an error or appends the line. Queries answer from preset fields and leave no line. A
 * test fills the public fields, runs the code and compares the recorded calls.
 */
#pragma once
// A window that records every change in order and fails the operations it is told to.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "desktop/window.hpp"

namespace tindrel::testing {

class ScriptedWindow : public desktop::Window {
 public:
  const std::string& label() const override { return label_; }
  desktop::Result<void> show() override { return record("show"); }
  desktop::Result<void> hide() override { return record("hide"); }
  // Stays true even after hide; visibility is not tracked.
  desktop::Result<bool> is_visible() override { return true; }
  desktop::Result<void> set_focus() override { return record("focus"); }
  desktop::Result<void> unminimize() override { return record("unminimize"); }
  desktop::Result<void> set_always_on_top(bool on) override { return record(fmt::format("on_top {}", on)); }
  desktop::Result<void> set_position(double x, double y) override {
    return record(fmt::format("position {} {}", x, y));
  }
  desktop::Result<void> set_size(double w, double h) override { return record(fmt::format("size {} {}", w, h)); }
  desktop::Result<std::optional<desktop::Monitor>> current_monitor() override {
    if (failing.contains("current_monitor")) return std::unexpected(std::string("no answer"));
    return answer(current);
  }
  desktop::Result<std::optional<desktop::Monitor>> primary_monitor() override {
    if (failing.contains("primary_monitor")) return std::unexpected(std::string("no answer"));
    return answer(primary);
  }
  // The colour is not kept, so a test sees that a background was set but not which.
  desktop::Result<void> set_background_color(desktop::Rgba) override { return record("background"); }
  desktop::Result<std::uint64_t> native_handle() override {
    if (failing.contains("native_handle")) return std::unexpected(std::string("the window has no X11 window"));
    return 0x2a00003;
  }

  // Looked up at each call, so a test may change it midway. The words are those of the recorded
  // lines, not the method names: set_focus fails on "focus". The queries use their full names,
  // such as "current_monitor".
  std::set<std::string> failing;  // first word of an operation: "position", "size", "on_top", ...
  std::optional<desktop::Monitor> current, primary;
  std::vector<std::string> calls;  // changes that were made, in order

 private:
  // Having no monitor is a success holding an empty optional, distinct from the error a failing
  // query gives.
  static desktop::Result<std::optional<desktop::Monitor>> answer(const std::optional<desktop::Monitor>& m) {
    if (!m) return std::optional<desktop::Monitor>();
    return std::optional<desktop::Monitor>(*m);
  }
  desktop::Result<void> record(std::string call) {
    // The word ends at the first space: "position 1.5 2.5" is looked up as "position", while
    // "show" has no space and is taken whole. A failed call is not recorded.
    if (failing.contains(call.substr(0, call.find(' ')))) return std::unexpected(std::string("posting failed"));
    calls.push_back(std::move(call));
    return {};
  }
  std::string label_ = "main";
};

inline desktop::Monitor monitor(std::uint32_t w, std::uint32_t h, double scale = 1.0) {
  desktop::Monitor m;
  m.width = w;
  m.height = h;
  m.scale_factor = scale;
  return m;
}

}  // namespace tindrel::testing
