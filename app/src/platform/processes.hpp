#pragma once
// Running processes, read from /proc.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tindrel::platform {

struct ProcessInfo {
  std::uint32_t pid = 0;
  std::string name;                     // as the system reports it (comm)
  std::optional<std::string> exe_path;  // when readable
  std::int64_t start_time = 0;          // seconds since the Unix epoch
};

std::vector<ProcessInfo> process_snapshot();
// The path /proc/<pid>/exe names; the kernel adds " (deleted)" when the file was replaced or
// removed since the process started, which is still the same program.
std::string executable_path_from_link(std::string link_target);
std::uint32_t current_process_id();
std::optional<std::string> current_executable_path();

}  // namespace tindrel::platform
