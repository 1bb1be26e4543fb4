/*
 * Records what commands do to the window, the page and the process, so a test can check it
 * afterwards. Events may come from other threads: FakeApp stores them under its mutex and wakes
 * wait_for_events, and RecordingResolver does the same for a command's answer. The window's fields
 * are plain values that a test reads or presets directly, apart from the atomic show counter.
 */
#pragma once
// In-memory stand-ins for the desktop layer, so commands run headless.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/app.hpp"

namespace tindrel::testing {

// The setters succeed without exception and keep only the latest value. set_focus and unminimize
// leave no trace.
class FakeWindow : public desktop::Window {
 public:
  const std::string& label() const override { return label_; }
  desktop::Result<void> show() override {
    visible = true;
    ++shows;
    return {};
  }
  desktop::Result<void> hide() override {
    visible = false;
    return {};
  }
  desktop::Result<bool> is_visible() override { return visible; }
  desktop::Result<void> set_focus() override { return {}; }
  desktop::Result<void> unminimize() override { return {}; }
  desktop::Result<void> set_always_on_top(bool on) override {
    on_top = on;
    return {};
  }
  desktop::Result<void> set_position(double x, double y) override {
    position = {x, y};
    return {};
  }
  desktop::Result<void> set_size(double w, double h) override {
    size = {w, h};
    return {};
  }
  desktop::Result<std::optional<desktop::Monitor>> current_monitor() override { return monitor; }
  desktop::Result<std::optional<desktop::Monitor>> primary_monitor() override { return monitor; }
  desktop::Result<void> set_background_color(desktop::Rgba c) override {
    background = c;
    return {};
  }
  desktop::Result<std::uint64_t> native_handle() override { return 42; }

  bool visible = false, on_top = false;
  // Counts calls, not changes: showing a visible window adds one again, and hide() takes nothing
  // away.
  std::atomic<int> shows{0};
  std::optional<std::pair<double, double>> position, size;
  // Empty until a test sets it, which stands for no monitor found. The current and the primary
  // monitor are both answered from it.
  std::optional<desktop::Monitor> monitor;
  desktop::Rgba background;

 private:
  std::string label_ = "main";
};

class FakeApp : public desktop::AppHandle {
 public:
  std::shared_ptr<desktop::Window> get_window(std::string_view label) override {
    return label == "main" ? window : nullptr;
  }
  desktop::Result<void> emit(std::string_view event, const nlohmann::json& payload) override {
    // One lock covers the three vectors, so index i means the same event in all of them and the
    // times never go backwards.
    std::lock_guard lock(mutex);
    events.emplace_back(std::string(event), payload);
    event_texts.emplace_back(std::string(event), payload.dump());
    event_times.push_back(std::chrono::steady_clock::now());
    emitted.notify_all();
    return {};
  }
  desktop::Result<void> emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    std::lock_guard lock(mutex);
    // Going through text turns the ordered payload into plain json, which sorts its keys:
    // {"b":1,"a":2} is stored here as {"a":2,"b":1}, while event_texts keeps the order as sent.
    events.emplace_back(std::string(event), nlohmann::json::parse(payload.dump()));
    event_texts.emplace_back(std::string(event), payload.dump());
    event_times.push_back(std::chrono::steady_clock::now());
    emitted.notify_all();
    return {};
  }
  void exit(int code) override { exit_code = code; }

  // Waits until `count` events were emitted (events sent from other threads); false only when
  // none came for minutes, a hang.
  bool wait_for_events(std::size_t count) {
    std::unique_lock lock(mutex);
    // `count` is the total since the app was made, not the number still to come: after two events,
    // wait_for_events(3) waits for one more and wait_for_events(2) returns at once.
    return emitted.wait_for(lock, std::chrono::minutes(2), [&] { return events.size() >= count; });
  }

  std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
  // Public because a test that reads the vectors while other threads may still emit has to hold
  // it.
  std::mutex mutex;
  std::condition_variable emitted;
  std::vector<std::pair<std::string, nlohmann::json>> events;
  std::vector<std::pair<std::string, std::string>> event_texts;    // as the page receives them
  std::vector<std::chrono::steady_clock::time_point> event_times;  // when each was emitted
  std::optional<int> exit_code;
};

// Records the one answer of a call; `wait` blocks until it arrives (asynchronous commands).
class RecordingResolver : public desktop::Resolver {
 public:
  void resolve(std::string json) override { set(true, std::move(json)); }
  void reject(std::string json) override { set(false, std::move(json)); }

  // {resolved?, JSON text}
  std::pair<bool, std::string> wait() {
    // Returns a copy and leaves the answer in place, so a second wait() returns at once.
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return answer_.has_value(); });
    return *answer_;
  }
  int answers() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  void set(bool ok, std::string json) {
    std::lock_guard lock(mutex_);
    // A second answer overwrites the first, so only this count reveals that a call was answered
    // twice.
    ++count_;
    answer_ = {ok, std::move(json)};
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::optional<std::pair<bool, std::string>> answer_;
  int count_ = 0;
};

}  // namespace tindrel::testing
