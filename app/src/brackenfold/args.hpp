#pragma once
// The command line of the demo generator: options into `Args`, or how the process must end.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tindrel::brackenfold {

struct Args {
  std::filesystem::path manifest_path;
  std::filesystem::path output_dir;
  std::optional<std::string> mode;
  std::uint64_t concurrency = 4;
  bool dry_run = false;
};

// The end a command line asks for instead of a run: the lines to print and the status.
struct ArgsExit {
  int status;
  std::vector<std::string> lines;
};

// `package_dir` is the source folder the default paths are built from.
Args default_args(const std::filesystem::path& package_dir);

// `arguments` excludes the program name.
std::expected<Args, ArgsExit> parse_args(std::span<const std::string_view> arguments,
                                         const std::filesystem::path& package_dir);

const std::vector<std::string>& usage_lines();

}  // namespace tindrel::brackenfold
