// Runs a libFuzzer entry point for a given time on mutations of a seed corpus, for toolchains
// without libFuzzer (GCC builds our code; clang 14 cannot).
// Usage: fuzz_NAME SECONDS [SEED_DIR] [CRASH_FILE] [-timeout=S] [-rss_limit_mb=M]
// An input that aborts (sanitizers with abort_on_error=1, failed checks), that takes more than S
// seconds of processor time (default 2), or during which the process holds more than M MiB
// (default 2048) fails the run and is written to CRASH_FILE (default: fuzz-crash.bin) to keep as a
// regression case. Processor time, not the clock: other programs on the machine do not count.
#include <fcntl.h>
#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::atomic<const std::string*> current_input{nullptr};
const char* crash_file = "fuzz-crash.bin";
long input_seconds = 2;
long rss_limit_mb = 2048;
pthread_t main_thread;

void say(const char* text) { (void)!::write(2, text, std::strlen(text)); }

void keep_input() {
  int fd = ::open(crash_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string* input = current_input.load();
  if (fd >= 0 && input) (void)!::write(fd, input->data(), input->size());
  if (fd >= 0) ::close(fd);
}

extern "C" void keep_crash_input(int) {
  keep_input();
  std::signal(SIGABRT, SIG_DFL);
  std::abort();
}

// Limits: the run fails with the input kept, and without the sanitizers' report of a crash.
extern "C" void input_too_slow(int) {
  keep_input();
  say("fuzz: an input took more processor time than the per-input limit (-timeout); kept in the crash file\n");
  ::_exit(70);
}

extern "C" void input_too_big(int) {
  keep_input();
  say("fuzz: the process grew beyond the memory limit (-rss_limit_mb) on an input; kept in the crash file\n");
  ::_exit(71);
}

// Resident memory in MiB, from /proc/self/statm.
long resident_mb() {
  int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[128] = {};
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return 0;
  long pages_total = 0, pages_resident = 0;
  if (std::sscanf(buf, "%ld %ld", &pages_total, &pages_resident) != 2) return 0;
  return pages_resident * (::sysconf(_SC_PAGESIZE) / 1024) / 1024;
}

// Looks at the process's size while inputs run; past the limit the main thread, which is inside
// the input, is told to stop.
void watch_memory() {
  while (true) {
    if (resident_mb() > rss_limit_mb) {
      ::pthread_kill(main_thread, SIGUSR2);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void arm_input_timer(long seconds) {
  itimerval t{};
  t.it_value.tv_sec = seconds;
  ::setitimer(ITIMER_PROF, &t, nullptr);
}

bool flag_value(std::string_view arg, std::string_view name, long& out) {
  if (!arg.starts_with(name)) return false;
  out = std::atol(std::string(arg.substr(name.size())).c_str());
  return true;
}

const char* const kTokens[] = {"{", "}", "[", "]", ",", ":", "\"", "\\", "null", "true", "false", "-0", "1e400",
                               "\"title\"", "\"description\"", "\"code\"", "\"complexity\"", "```json\n", "```\n",
                               "```", "data:", ";base64,", "=", "\xEF\xBB\xBF", "\u00a0", "\\u0000", "\\ud800",
                               // YAML, TOML and event streams
                               "\n", "\r\n", "\r", "- ", ": ", "&a ", "*a", "!!str ", "~", "'", "\"\"\"", "'''",
                               "[meta]", "[system]", "content = ", "#", "data: ", "event: ", "id: ", "retry: ", "\n\n"};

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
  std::vector<std::string_view> positional;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!flag_value(arg, "-timeout=", input_seconds) && !flag_value(arg, "-rss_limit_mb=", rss_limit_mb))
      positional.push_back(arg);
  }
  double seconds = !positional.empty() ? std::atof(std::string(positional[0]).c_str()) : 10.0;
  std::vector<std::string> seeds{""};
  if (positional.size() > 1 && std::filesystem::is_directory(positional[1])) {
    for (const auto& entry : std::filesystem::directory_iterator(positional[1])) {
      std::ifstream in(entry.path(), std::ios::binary);
      seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  std::string crash_path = positional.size() > 2 ? std::string(positional[2]) : std::string(crash_file);
  crash_file = crash_path.c_str();
  std::signal(SIGABRT, keep_crash_input);
  std::signal(SIGSEGV, keep_crash_input);
  std::signal(SIGPROF, input_too_slow);
  std::signal(SIGUSR2, input_too_big);
  main_thread = ::pthread_self();
  {
    // The watcher takes none of the limit signals: they reach the thread running the input.
    sigset_t limits, before;
    sigemptyset(&limits);
    sigaddset(&limits, SIGPROF);
    sigaddset(&limits, SIGUSR2);
    ::pthread_sigmask(SIG_BLOCK, &limits, &before);
    if (rss_limit_mb > 0) std::thread(watch_memory).detach();
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  std::mt19937_64 rng(std::random_device{}());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::size_t runs = 0;
  std::vector<std::string> pool = seeds;
  // Every seed once as it is (deep or large seeds are the point of some), then mutations.
  std::size_t next_seed = 0;
  while (next_seed < seeds.size() || std::chrono::steady_clock::now() < deadline) {
    std::string input = next_seed < seeds.size() ? seeds[next_seed++] : mutate(pool[rng() % pool.size()], rng, seeds);
    current_input = &input;
    if (input_seconds > 0) arm_input_timer(input_seconds);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    if (input_seconds > 0) arm_input_timer(0);
    current_input = nullptr;
    if (pool.size() < 4096 && rng() % 16 == 0) pool.push_back(std::move(input));
    ++runs;
  }
  std::printf("%zu runs in %.0f s (limits per input: %ld s, %ld MiB), no failure\n", runs, seconds, input_seconds,
              rss_limit_mb);
  return 0;
}
