// Runs a libFuzzer entry point for a given time on mutations of a seed corpus, for toolchains
// without libFuzzer (GCC builds our code; clang 14 cannot). Usage: fuzz_NAME SECONDS [SEED_DIR]
// [CRASH_FILE]
// An input that aborts (sanitizers with abort_on_error=1, failed checks) is written to
// CRASH_FILE (default: fuzz-crash.bin) to keep as a regression case.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

const std::string* current_input = nullptr;
const char* crash_file = "fuzz-crash.bin";

extern "C" void keep_crash_input(int) {
  int fd = ::open(crash_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0 && current_input) {
    (void)!::write(fd, current_input->data(), current_input->size());
    ::close(fd);
  }
  std::signal(SIGABRT, SIG_DFL);
  std::abort();
}

const char* const kTokens[] = {"{", "}", "[", "]", ",", ":", "\"", "\\", "null", "true", "false", "-0", "1e400",
                               "\"title\"", "\"description\"", "\"code\"", "\"complexity\"", "```json\n", "```\n",
                               "```", "data:", ";base64,", "=", "\xEF\xBB\xBF", "\u00a0", "\\u0000", "\\ud800",
                               // YAML, TOML and event streams
                               "\n", "\r\n", "\r", "- ", ": ", "&a ", "*a", "!!str ", "~", "'", "\"\"\"", "'''",
                               "[meta]", "[system]", "content = ", "#", "data: ", "event: ", "id: ", "retry: ",
                               "\n\n"};

std::string mutate(std::string s, std::mt19937_64& rng, const std::vector<std::string>& seeds) {
  int steps = 1 + static_cast<int>(rng() % 4);
  for (int i = 0; i < steps; ++i) {
    std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 6) {
      case 0:
        if (!s.empty() && at < s.size()) s[at] = static_cast<char>(rng());
        break;
      case 1:
        if (!s.empty() && at < s.size()) s.erase(at, 1 + rng() % 8);
        break;
      case 2: s.insert(at, kTokens[rng() % std::size(kTokens)]); break;
      case 3: {
        const std::string& other = seeds[rng() % seeds.size()];
        if (!other.empty()) {
          std::size_t from = rng() % other.size();
          s.insert(at, other.substr(from, 1 + rng() % 64));
        }
        break;
      }
      case 4:
        if (at < s.size()) s.insert(at, s.substr(at, 1 + rng() % 32));
        break;
      default: s.insert(at, 1, static_cast<char>(rng() % 128)); break;
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  std::vector<std::string> seeds{""};
  if (argc > 2 && std::filesystem::is_directory(argv[2])) {
    for (const auto& entry : std::filesystem::directory_iterator(argv[2])) {
      std::ifstream in(entry.path(), std::ios::binary);
      seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  if (argc > 3) crash_file = argv[3];
  std::signal(SIGABRT, keep_crash_input);
  std::signal(SIGSEGV, keep_crash_input);
  std::mt19937_64 rng(std::random_device{}());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::size_t runs = 0;
  std::vector<std::string> pool = seeds;
  while (std::chrono::steady_clock::now() < deadline) {
    std::string input = mutate(pool[rng() % pool.size()], rng, seeds);
    current_input = &input;
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    if (pool.size() < 4096 && rng() % 16 == 0) pool.push_back(std::move(input));
    ++runs;
  }
  std::printf("%zu runs in %.0f s, no failure\n", runs, seconds);
  return 0;
}
