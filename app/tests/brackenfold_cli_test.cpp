// The real program, started as a process: exit statuses, and every line on standard error
// with nothing on standard output. No case here reaches a model.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "support/other_user.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out, err;
};

fs::path program() { return fs::read_symlink("/proc/self/exe").parent_path() / "brackenfold"; }

// Runs the program with only the given environment.
Outcome run(std::vector<std::string> args, std::vector<std::string> env, const fs::path& out_file,
            const fs::path& err_file, bool limit_threads = false) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Opened before any drop of privileges: an unprivileged user may run the file but not reach
    // it when the build sits in a folder only root may enter (a clone under /root or mktemp -d).
    const int exe = ::open(program().c_str(), O_RDONLY | O_CLOEXEC);
    if (exe < 0) ::_exit(95);
    std::FILE* o = std::freopen(out_file.c_str(), "w", stdout);
    std::FILE* e = std::freopen(err_file.c_str(), "w", stderr);
    if (o == nullptr || e == nullptr) ::_exit(99);
    if (limit_threads) {
      // No thread may be made: the runtime cannot be built. Root is not held to the limit.
      if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(97);
      const rlimit none{1, 1};
      if (::setrlimit(RLIMIT_NPROC, &none) != 0) ::_exit(96);
    }
    std::vector<char*> argv{const_cast<char*>(program().c_str())};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    ::fexecve(exe, argv.data(), envp.data());
    ::_exit(98);
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  Outcome r;
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  r.out = tindrel::testing::slurp(out_file);
  r.err = tindrel::testing::slurp(err_file);
  return r;
}

class BrackenfoldCli : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(program())) GTEST_SKIP() << "brackenfold is not built";
  }
  Outcome go(std::vector<std::string> args, std::vector<std::string> env = {}) {
    return run(std::move(args), std::move(env), tmp.path() / "stdout", tmp.path() / "stderr");
  }
  tindrel::testing::TempDir tmp;
  const std::string problems = (fs::path(TINDREL_FIXTURES) / "brackenfold" / "demo_problems.yaml").string();
};

TEST_F(BrackenfoldCli, StatusesAndStandardError) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    std::string err;  // the whole of standard error, or its start when it ends in "..."
  };
  const std::string usage =
      "Usage: brackenfold [OPTIONS]\n\nOptions:\n"
      "  --mode <coding|design>  Generate only one mode\n"
      "  --dry-run               Show what would be generated\n"
      "  --concurrency, -j <N>   Max parallel LLM calls (default: 4)\n"
      "  --manifest <path>        Path to demo_problems.yaml\n"
      "  --output <path>          Output directory (default: public/demo)\n";
  const std::string absent = (tmp.path() / "absent.yaml").string();
  tindrel::testing::spit(tmp.path() / "bad.yaml", "coding: [~]\nsystem_design: []\n");
  const std::vector<Case> cases{
      {{"--help", "--nonsense"}, {}, 0, usage},
      {{"--nonsense", "--help"}, {}, 1, "Unknown argument: --nonsense\n"},
      {{"-j", "1.5"}, {}, 1, "Invalid concurrency value: 1.5\n"},
      {{"--manifest", absent}, {}, 1, "Failed to read manifest at " + absent + ": No such file or directory\n"},
      {{"--manifest", (tmp.path() / "bad.yaml").string()},
       {},
       1,
       "Failed to parse manifest: coding[0]: invalid type: unit value, expected struct CodingProblem at line 1 column "
       "10\n"},
      {{"--manifest", problems, "--dry-run"}, {}, 1, "Error: OPENAI_API_KEY not set in environment (needed for..."},
      {{"--manifest", problems, "--mode", "neither"}, {}, 0, "Concurrency: 4 parallel LLM calls\n"},
      {{"--manifest", problems, "--dry-run", "-j", "2"},
       {"OPENAI_API_KEY=k", "ANTHROPIC_API_KEY=k"},
       0,
       "Concurrency: 2 parallel LLM calls\n\n=== Coding demos (6 problems, 3 combos x 2 per combo = 6 files) ===\n..."},
  };
  for (const auto& c : cases) {
    const Outcome r = go(c.args, c.env);
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    if (c.err.ends_with("...")) {
      EXPECT_TRUE(r.err.starts_with(c.err.substr(0, c.err.size() - 3))) << r.err;
    } else {
      EXPECT_EQ(r.err, c.err);
    }
  }
}

TEST_F(BrackenfoldCli, ArgumentThatIsNotUtf8) {
  const Outcome r = go({"--mode", "\xff"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(r.err.empty());
}

// Without threads for its runtime the program says so and fails, rather than aborting.
TEST_F(BrackenfoldCli, RuntimeThatCannotBeBuilt) {
  fs::permissions(tmp.path(), fs::perms::all);  // the unprivileged child writes its output here
  const Outcome r = run({"--help"}, {"ASAN_OPTIONS=detect_leaks=0"}, tmp.path() / "stdout", tmp.path() / "stderr",
                        true);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("Failed building the Runtime: ")) << r.err;
}

// The program holds the environment's keys: another process of the same user may read neither
// its memory nor its environment. Both run as an ordinary user, from copies in a folder anyone
// may enter (the build folder may be closed to that user); cat, copied alike, shows what such a
// process may read of an ordinary program.
TEST_F(BrackenfoldCli, OtherProcessesOfTheUserCannotReadItsMemory) {
  const fs::path bin = tmp.path() / "bin";
  fs::create_directories(bin);
  fs::permissions(tmp.path(), fs::perms::all);
  fs::permissions(bin, fs::perms::all);
  fs::copy_file(program(), bin / "brackenfold");
  fs::copy_file("/bin/cat", bin / "cat");
  const std::string fifo = (tmp.path() / "manifest").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  struct Case {
    std::vector<std::string> argv;
    int readable;  // what_other_user_may_read
  };
  const Case cases[] = {{{(bin / "cat").string(), fifo}, 3}, {{(bin / "brackenfold").string(), "--manifest", fifo}, 0}};
  for (const auto& c : cases) {
    const pid_t pid = tindrel::testing::fork_as_other_user([&] {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      std::vector<char*> argv;
      for (const auto& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      char asan[] = "ASAN_OPTIONS=detect_leaks=0";
      char* envp[] = {asan, nullptr};
      ::execve(argv[0], argv.data(), envp);
      return 98;
    });
    ASSERT_GT(pid, 0);
    // The program opens its manifest once it runs: only then may a writer open the pipe.
    int writer = -1;
    for (int i = 0; i < 30000 && writer < 0; ++i) {
      writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer < 0 && ::waitpid(pid, nullptr, WNOHANG) == pid) break;
      if (writer < 0) ::usleep(10000);
    }
    ASSERT_GE(writer, 0) << c.argv[0] << " did not start";
    const int readable = tindrel::testing::what_other_user_may_read(pid);
    ::close(writer);
    tindrel::testing::exit_status_of(pid);
    if (c.readable == 3 && readable != 3) GTEST_SKIP() << tindrel::testing::kMemoryClosedAlready;
    EXPECT_EQ(readable, c.readable) << c.argv[0];
  }
}

}  // namespace
