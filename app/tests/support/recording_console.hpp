#pragma once
// A console that keeps every line, for tests of the demo generator.
#include <mutex>
#include <string>
#include <vector>

#include "brackenfold/console.hpp"

namespace tindrel::testing {

class RecordingConsole final : public brackenfold::Console {
 public:
  void line(std::string_view text) override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(text);
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace tindrel::testing
