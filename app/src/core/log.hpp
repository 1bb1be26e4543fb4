#pragma once
// Process logger. Every module logs through a target named after its module path
// ("tindrel_app_lib::capture"). Until `install` runs, records go nowhere (the console tool
// never installs one).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/formatter.h>
#include <spdlog/spdlog.h>

namespace tindrel::core::log {

struct Directive {
  std::string prefix;  // empty: the default level
  spdlog::level::level_enum level;
};

// Default Warn, the application library's targets from Info, then the directives of
// SPDLOG_LEVEL-style text on top ("debug", "tindrel_app_lib::models=trace,off").
std::vector<Directive> build_filter(std::optional<std::string_view> env_text);

// The level that applies to a target: the longest matching prefix wins.
spdlog::level::level_enum level_for(const std::vector<Directive>& filter, std::string_view target);

// The layout of every record: "[2026-01-02T03:04:05.678Z info target] text", time in UTC.
std::unique_ptr<spdlog::formatter> make_record_formatter();

// Installs the stderr logger with the filter built from $SPDLOG_LEVEL.
void install();

// The logger of one target; created on first use, shared afterwards.
spdlog::logger& target(std::string_view module_path);

}  // namespace tindrel::core::log
