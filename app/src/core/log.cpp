/*
 * Keeps one registry of named loggers, a shared sink and a level filter, all under one mutex. A
 * logger asked for before install() starts switched off and without a sink; install() builds the
 * filter and sink, then reconfigures the loggers already made, so references handed out earlier
 * start working. Later ones are configured on creation.
 */
#include "core/log.hpp"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include "core/ascii.hpp"

namespace tindrel::core::log {
namespace {

constexpr std::string_view kLibraryTarget = "tindrel_app_lib";

// Ignores case. An unknown name gives nothing, and build_filter then skips that directive.
std::optional<spdlog::level::level_enum> parse_level(std::string_view text) {
  static const std::pair<std::string_view, spdlog::level::level_enum> kNames[] = {
      {"trace", spdlog::level::trace}, {"debug", spdlog::level::debug},       {"info", spdlog::level::info},
      {"warn", spdlog::level::warn},   {"warning", spdlog::level::warn},      {"error", spdlog::level::err},
      {"err", spdlog::level::err},     {"critical", spdlog::level::critical}, {"off", spdlog::level::off}};
  const std::string lower = ascii_lower(text);
  for (const auto& [name, level] : kNames) {
    if (lower == name) return level;
  }
  return std::nullopt;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Keeps each prefix once in the filter, so a later directive overrides an earlier one or a
// default.
void put(std::vector<Directive>& filter, std::string prefix, spdlog::level::level_enum level) {
  for (auto& d : filter) {
    if (d.prefix == prefix) {
      d.level = level;
      return;
    }
  }
  filter.push_back({std::move(prefix), level});
}

struct Registry {
  std::mutex mutex;
  // Entries are never removed, which keeps the references returned by target() valid. std::less<>
  // allows lookup by string_view without building a string.
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
  spdlog::sink_ptr sink;  // null until installed
  std::vector<Directive> filter = build_filter(std::nullopt);
};

// Never destroyed: pool threads may still log while the process's static objects are torn down.
Registry& registry() {
  static Registry& r = *new Registry;
  return r;
}

// Called with the registry's mutex held.
void configure(spdlog::logger& logger, const Registry& r) {
  if (!r.sink) {
    logger.set_level(spdlog::level::off);
    return;
  }
  // Replaces the sinks instead of adding one, so a repeated install() does not print records
  // twice.
  logger.sinks().assign(1, r.sink);
  logger.set_level(level_for(r.filter, logger.name()));
}

}  // namespace

// With "debug,tindrel_app_lib::models=trace" the default becomes debug and models gets trace, but
// the rest of tindrel_app_lib stays at info: a bare level changes only the empty prefix.
std::vector<Directive> build_filter(std::optional<std::string_view> env_text) {
  std::vector<Directive> filter{{"", spdlog::level::warn}, {std::string(kLibraryTarget), spdlog::level::info}};
  if (!env_text) return filter;
  std::string_view rest = *env_text;
  while (!rest.empty()) {
    auto comma = rest.find(',');
    std::string_view item = trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    // Stray commas and blank items are skipped.
    if (item.empty()) continue;
    auto eq = item.find('=');
    if (eq == std::string_view::npos) {
      // A word without '=' counts only as a level; a target name alone has no effect.
      if (auto level = parse_level(item)) put(filter, "", *level);
      continue;
    }
    auto level = parse_level(trim(item.substr(eq + 1)));
    if (level) put(filter, std::string(trim(item.substr(0, eq))), *level);
  }
  return filter;
}

// Prefixes are compared as plain text, not by "::" parts, so "tindrel_app_lib" also matches
// "tindrel_app_lib2". The empty prefix matches every target, and Warn applies if nothing matches.
spdlog::level::level_enum level_for(const std::vector<Directive>& filter, std::string_view target) {
  spdlog::level::level_enum best = spdlog::level::warn;
  std::size_t best_len = 0;
  bool found = false;
  for (const auto& d : filter) {
    if (target.starts_with(d.prefix) && (!found || d.prefix.size() >= best_len)) {
      best = d.level;
      best_len = d.prefix.size();
      found = true;
    }
  }
  return best;
}

std::unique_ptr<spdlog::formatter> make_record_formatter() {
  // Time stamps end in Z: they are UTC.
  return std::make_unique<spdlog::pattern_formatter>("[%Y-%m-%dT%H:%M:%S.%eZ %^%l%$ %n] %v",
                                                     spdlog::pattern_time_type::utc);
}

void install() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // An unset variable leaves the defaults; the value is read again at each install().
  const char* env = std::getenv("SPDLOG_LEVEL");
  r.filter = build_filter(env ? std::optional<std::string_view>(env) : std::nullopt);
  r.sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  r.sink->set_formatter(make_record_formatter());
  // Gives loggers created before this call their sink and level.
  for (auto& [name, logger] : r.loggers) configure(*logger, r);
}

spdlog::logger& target(std::string_view module_path) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.loggers.find(module_path);
  if (it == r.loggers.end()) {
    auto logger = std::make_shared<spdlog::logger>(std::string(module_path));
    configure(*logger, r);
    it = r.loggers.emplace(std::string(module_path), std::move(logger)).first;
  }
  return *it->second;
}

}  // namespace tindrel::core::log
