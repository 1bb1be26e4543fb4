/*
 * Turns the argument list into settings by starting from the defaults and overwriting them in one
 * pass from left to right. The pass stops at the first argument that ends the run, either a
 * request for help with status 0 or an error with status 1, and the caller gets the lines to print
 * instead of settings. Nothing is printed here, and paths and the mode are kept as typed.
 */
#include "brackenfold/args.hpp"

#include <charconv>

#include <fmt/format.h>

namespace tindrel::brackenfold {
namespace {

// An optional single "+" and ASCII digits only, fitting 64 bits.
std::optional<std::uint64_t> parse_count(std::string_view text) {
  // `from_chars` does not accept a leading plus, so one is removed here: "+8" gives 8, while "++8"
  // fails the digit check below.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits alone can still overflow: 18446744073709551616, one past the 64-bit maximum, sets `ec`
  // and is refused rather than wrapped.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

ArgsExit fail(std::string line) { return {1, {std::move(line)}}; }

}  // namespace

const std::vector<std::string>& usage_lines() {
  static const std::vector<std::string> lines{
      "Usage: brackenfold [OPTIONS]",
      "",
      "Options:",
      "  --mode <coding|design>  Generate only one mode",
      "  --dry-run               Show what would be generated",
      "  --concurrency, -j <N>   Max parallel LLM calls (default: 4)",
      "  --manifest <path>        Path to demo_problems.yaml",
      "  --output <path>          Output directory (default: public/demo)",
  };
  return lines;
}

Args default_args(const std::filesystem::path& package_dir) {
  Args args;
  args.manifest_path = package_dir / "demo_problems.yaml";
  args.output_dir = package_dir / "../public/demo";
  return args;
}

std::expected<Args, ArgsExit> parse_args(std::span<const std::string_view> arguments,
                                         const std::filesystem::path& package_dir) {
  // A repeated option overwrites the earlier value, so the last one wins.
  Args args = default_args(package_dir);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view arg = arguments[i];
    if (arg == "--dry-run") {
      args.dry_run = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") return std::unexpected(ArgsExit{0, usage_lines()});
    const bool takes_value = arg == "--mode" || arg == "--manifest" || arg == "--output" || arg == "--concurrency" ||
                             arg == "-j";
    if (!takes_value) return std::unexpected(fail(fmt::format("Unknown argument: {}", arg)));
    // A trailing option without its value is passed over.
    if (i + 1 == arguments.size()) break;
    // The next argument is taken whatever it looks like: `--mode --help` sets the mode to "--help"
    // and shows no usage.
    const std::string_view value = arguments[++i];
    if (arg == "--mode") {
      args.mode = std::string(value);
    } else if (arg == "--manifest") {
      args.manifest_path = std::filesystem::path(std::string(value));
    } else if (arg == "--output") {
      args.output_dir = std::filesystem::path(std::string(value));
    } else {
      auto count = parse_count(value);
      // 0 permits would leave every task waiting for ever.
      if (!count || *count == 0) return std::unexpected(fail(fmt::format("Invalid concurrency value: {}", value)));
      args.concurrency = *count;
    }
  }
  return args;
}

}  // namespace tindrel::brackenfold
