/*
 * Logs a warning when the same user already runs another process with this executable's file name.
 * It takes a process snapshot, picks the first match and turns the seconds since that process
 * started into a short age for the message. Without a usable executable path or clock it returns
 * silently.
 */
#include "app_shell/running_copy_warning.hpp"

#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "core/log.hpp"

namespace tindrel::app_shell {
namespace {

spdlog::logger& log() { return core::log::target("tindrel_app_lib::shell"); }

}  // namespace

std::string format_age(std::int64_t s) {
  // A start time later than the clock gives a negative age, which is shown as 0s.
  if (s < 0) s = 0;
  if (s < 60) return fmt::format("{}s", s);
  if (s < 3600) return fmt::format("{}m{}s", s / 60, s % 60);
  if (s < 86400) return fmt::format("{}h{}m", s / 3600, (s % 3600) / 60);
  // Smaller units are cut, not rounded: 90061 s is 1 day with 3661 s over, so 1d1h.
  return fmt::format("{}d{}h", s / 86400, (s % 86400) / 3600);
}

std::optional<platform::ProcessInfo> find_other_instance(std::span<const platform::ProcessInfo> snapshot,
                                                         std::uint32_t self_pid, std::uint32_t self_uid,
                                                         std::string_view exe_name) {
  for (const auto& p : snapshot) {
    // Without the pid test the program could report itself, since its own entry has the same user
    // and name.
    if (p.pid != self_pid && p.uid == self_uid && p.file_name() == exe_name) return p;
  }
  return std::nullopt;
}

std::string other_instance_warning(std::uint32_t pid, std::string_view age) {
  return fmt::format(
      "Another instance of tindrel-app is already running (PID {}, started {} ago). "
      "single-instance will forward any deep-link argv to that instance and exit this process."
      " If this is unexpected (e.g. a stale orphan from a previous dev session), run: kill {}",
      pid, age, pid);
}

void warn_about_other_instance() {
  auto self_pid = platform::current_process_id();
  auto exe = platform::current_executable_path();
  if (!exe) return;
  auto exe_name = std::filesystem::path(*exe).filename().string();
  if (exe_name.empty()) return;
  auto snapshot = platform::process_snapshot("/proc", exe_name);
  auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  if (now < 0) return;
  auto other = find_other_instance(snapshot, self_pid, platform::current_user_id(), exe_name);
  // The level is tested before the message is formatted, so nothing is built when warnings are
  // off.
  if (!other || !log().should_log(spdlog::level::warn)) return;
  log().warn("{}", other_instance_warning(other->pid, format_age(now - other->start_time)));
}

}  // namespace tindrel::app_shell
