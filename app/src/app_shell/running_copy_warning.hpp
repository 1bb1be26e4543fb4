#pragma once
// The start-up warning about another running copy of the program. It only logs: the hand-over
// to the running copy is the single-instance plugin's work.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/processes.hpp"

namespace tindrel::app_shell {

// 0s, 59s, 1m0s, 59m59s, 1h0m, 23h59m, 1d0h ...
std::string format_age(std::int64_t seconds);

// The first process of the user `self_uid`, other than `self_pid`, whose executable file name
// is `exe_name`. One instance is per user: other users' copies, and processes whose user is
// unknown, do not count.
std::optional<platform::ProcessInfo> find_other_instance(std::span<const platform::ProcessInfo> snapshot,
                                                         std::uint32_t self_pid, std::uint32_t self_uid,
                                                         std::string_view exe_name);

std::string other_instance_warning(std::uint32_t pid, std::string_view age);

void warn_about_other_instance();

}  // namespace tindrel::app_shell
