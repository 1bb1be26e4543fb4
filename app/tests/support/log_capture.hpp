/*
 * Swaps a logger's sinks for one that writes into a string stream while the object lives, then
 * puts the old sinks and level back.
 */
#pragma once
// Captures the records of one log target (and its children) as "level: text" lines.
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/log.hpp"

namespace tindrel::testing {

class LogCapture {
 public:
  explicit LogCapture(std::string_view target = "tindrel_app_lib") : logger_(core::log::target(target)) {
    saved_sinks_ = logger_.sinks();
    saved_level_ = logger_.level();
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out_);
    sink->set_pattern("%l: %v");
    logger_.sinks().assign(1, sink);
    // Set as well as the sink, because the logger drops records below its own level before any
    // sink sees them.
    logger_.set_level(spdlog::level::debug);
  }
  // Detaches the sink before out_, which it holds by reference, is destroyed.
  ~LogCapture() {
    logger_.sinks() = saved_sinks_;
    logger_.set_level(saved_level_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::string text() const { return out_.str(); }

 private:
  spdlog::logger& logger_;
  std::ostringstream out_;
  std::vector<spdlog::sink_ptr> saved_sinks_;
  spdlog::level::level_enum saved_level_;
};

}  // namespace tindrel::testing
