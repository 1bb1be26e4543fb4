// write_demo_set: writes the hand-written demo answers (app/demo_answers/) as the answer files
// and manifests under public/demo/, in the form brackenfold writes.
// Usage: write_demo_set [--date YYYY-MM-DD] [--output DIR]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "brackenfold/hand_written.hpp"
#include "brackenfold/run.hpp"

// Builds the complete demo set in memory before touching the output folder, then writes it out
// folder by folder. The options settle the date and destination, the parsed problem list and the
// date feed the build step, and each folder that comes back gets its answers and then its
// manifest. A failure at any step ends the run with status 1, so a faulty source leaves existing
// output as it was, while a failed write can leave earlier files behind.
int main(int argc, char** argv) {
  using namespace tindrel;
  const std::filesystem::path package_dir = TINDREL_APP_PACKAGE_DIR;
  std::filesystem::path output = package_dir / "../public/demo";
  std::string date = brackenfold::utc_date_today();
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // The bound check sends a trailing option without its value to the usage text. The inner `++i`
    // consumes the value, so the loop never reads it as an option.
    if ((arg == "--date" || arg == "--output") && i + 1 < argc) {
      if (arg == "--date") {
        date = argv[++i];
      } else {
        output = argv[++i];
      }
      continue;
    }
    fmt::print(stderr, "Usage: write_demo_set [--date YYYY-MM-DD] [--output DIR]\n");
    return 1;
  }

  std::ifstream in(package_dir / "demo_problems.yaml", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  auto problems = brackenfold::parse_demo_manifest(text.str());
  if (!problems) {
    fmt::print(stderr, "Failed to parse manifest: {}\n", problems.error());
    return 1;
  }
  auto set = brackenfold::build_demo_set(*problems, package_dir / "demo_answers", date);
  if (!set) {
    fmt::print(stderr, "{}\n", set.error());
    return 1;
  }
  for (const auto& folder : *set) {
    const auto dir = output / folder.name;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
      fmt::print(stderr, "Failed to create {}: {}\n", dir.string(), ec.message());
      return 1;
    }
    for (const auto& answer : folder.answers) {
      if (auto written = brackenfold::write_json_file(dir, answer.file, answer.solution); !written) {
        fmt::print(stderr, "{}\n", written.error());
        return 1;
      }
    }
    // Comes after the folder's answers, so a failed answer returns before the manifest that lists
    // it is written.
    if (auto written = brackenfold::write_manifest(dir, folder.index); !written) {
      fmt::print(stderr, "{}\n", written.error());
      return 1;
    }
    fmt::print(stderr, "Wrote {} answers and {}/manifest.json\n", folder.answers.size(), folder.name);
  }
  return 0;
}
