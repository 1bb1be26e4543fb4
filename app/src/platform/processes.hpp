#pragma once
// Running processes, read from /proc. Only what any user may read of any process: a process
// that is not dumpable hides its exe link, even from its own user.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tindrel::platform {

struct ProcessInfo {
  std::uint32_t pid = 0;
  std::string name;                     // as the system reports it (comm)
  std::optional<std::string> exe_path;  // when readable
  std::int64_t start_time = 0;          // seconds since the Unix epoch
  std::optional<std::uint32_t> uid;     // the real user id (status), when readable

  // The last component of the executable's path when it is known and has one, else the name.
  std::string file_name() const;
};

// `proc`: where the proc file system is mounted. With `only_named`, only the processes of that
// file name: the start time and user of the others are not read (a start-up reads this).
std::vector<ProcessInfo> process_snapshot(const std::filesystem::path& proc = "/proc",
                                          std::string_view only_named = {});
// The path /proc/<pid>/exe names; the kernel adds " (deleted)" when the file was replaced or
// removed since the process started, which is still the same program.
std::string executable_path_from_link(std::string link_target);
std::uint32_t current_process_id();
std::uint32_t current_user_id();
std::optional<std::string> current_executable_path();

}  // namespace tindrel::platform
