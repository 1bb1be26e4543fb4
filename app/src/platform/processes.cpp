/*
 * Lists processes by walking the numbered folders of the proc file system. A process may exit or
 * be unreadable midway, so a detail that cannot be read leaves its field at the default instead of
 * dropping the entry. Name and executable are read first because the name filter needs them; start
 * time and user follow only for entries that pass. The boot time is read once and shared by all.
 */
#include "platform/processes.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tindrel::platform {
namespace fs = std::filesystem;

namespace {

std::optional<std::int64_t> boot_time(const fs::path& proc) {
  std::ifstream in(proc / "stat");
  std::string key;
  while (in >> key) {
    if (key == "btime") {
      std::int64_t t = 0;
      in >> t;
      return t;
    }
    // Only the first word of a line is a key; the numbers after it are skipped.
    std::string rest;
    std::getline(in, rest);
  }
  return std::nullopt;
}

// Start time in clock ticks after boot: field 22 of /proc/<pid>/stat, counted after the
// parenthesised name, which may itself contain spaces.
std::optional<std::int64_t> start_ticks(const fs::path& dir) {
  std::ifstream in(dir / "stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // Skips ") ", so the first word read is field 3 and the loop ends holding field 22. A line cut
  // short right after the parenthesis makes substr throw, which process_snapshot catches.
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 22; ++i) {
    if (!(rest >> field)) return std::nullopt;
  }
  return std::stoll(field);
}

// The real user id: the first number of the "Uid:" line of /proc/<pid>/status.
std::optional<std::uint32_t> real_uid(const fs::path& dir) {
  std::ifstream in(dir / "status");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("Uid:")) continue;
    std::istringstream fields(line.substr(4));
    std::uint32_t uid = 0;
    if (fields >> uid) return uid;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::string executable_path_from_link(std::string link_target) {
  constexpr std::string_view suffix = " (deleted)";
  if (link_target.ends_with(suffix)) link_target.resize(link_target.size() - suffix.size());
  return link_target;
}

// The path is preferred because the kernel cuts comm to 15 characters.
std::string ProcessInfo::file_name() const {
  if (exe_path) {
    auto file = fs::path(*exe_path).filename().string();
    if (!file.empty()) return file;
  }
  return name;
}

std::vector<ProcessInfo> process_snapshot(const fs::path& proc, std::string_view only_named) {
  std::vector<ProcessInfo> out;
  auto btime = boot_time(proc).value_or(0);
  long ticks = sysconf(_SC_CLK_TCK);
  // Keeps the division below valid when the system gives no tick rate.
  if (ticks <= 0) ticks = 100;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(proc, ec)) {
    const auto name = entry.path().filename().string();
    // Process folders are named by digits alone; entries such as "self" or "meminfo" are passed
    // over.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    ProcessInfo p;
    try {
      p.pid = static_cast<std::uint32_t>(std::stoul(name));
    } catch (...) {
      continue;
    }
    std::ifstream comm(entry.path() / "comm");
    std::getline(comm, p.name);
    std::error_code link_ec;
    auto exe = fs::read_symlink(entry.path() / "exe", link_ec);
    if (!link_ec) p.exe_path = executable_path_from_link(exe.string());
    if (!only_named.empty() && p.file_name() != only_named) continue;
    try {
      // Ticks become whole seconds: boot at 1700000000 and 12345 ticks at 100 a second give
      // 1700000123. When parsing throws, start_time stays 0.
      if (auto t = start_ticks(entry.path())) p.start_time = btime + *t / ticks;
    } catch (...) {
    }
    p.uid = real_uid(entry.path());
    out.push_back(std::move(p));
  }
  return out;
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(getpid()); }
std::uint32_t current_user_id() { return static_cast<std::uint32_t>(getuid()); }

std::optional<std::string> current_executable_path() {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return executable_path_from_link(p.string());
}

}  // namespace tindrel::platform
