/*
 * Carries out a demo run from the problem file to the exit status. The run function reads and
 * parses the file, checks the API keys of the wanted modes, then takes DemoRun through start, up
 * to two phases and finish. A phase assigns problems to combinations, starts one task for each
 * file and collects the outcomes from a queue on the calling thread before it writes the manifest.
 * Both phases share one semaphore, and their timings and failures add up in DemoRun until the
 * summary.
 */
#include "brackenfold/run.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "brackenfold/api_key.hpp"
#include "brackenfold/output_files.hpp"
#include "brackenfold/problems.hpp"
#include "brackenfold/summary.hpp"
#include "brackenfold/text.hpp"
#include "core/ascii.hpp"
#include "core/utf8.hpp"

namespace tindrel::brackenfold {
namespace {

// Fixes the size of the problem file: coding needs 3 verbosities x 2 = 6 problems, system design 3
// verbosities x 4 levels x 2 = 24.
constexpr std::size_t per_combo = 2;
constexpr std::array<std::string_view, 3> coding_verbosities{"clean", "normal", "explanatory"};
constexpr std::array<std::string_view, 3> design_verbosities{"concise", "normal", "explanatory"};
constexpr std::array<std::string_view, 4> levels{"Junior", "Mid", "Senior", "Staff"};
constexpr std::chrono::milliseconds stagger{200};

std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal can interrupt the read before any data arrives; that is no error, so the read is
    // repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first because close may overwrite errno.
      const int err = errno;
      ::close(fd);
      return std::unexpected(std::string(std::strerror(err)));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // Checked on the whole text, since a character may be split between two reads of the buffer.
  if (!core::valid_utf8(text)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return text;
}

// A control character: C0, DEL and C1 (the id is valid UTF-8, so C1 is U+0080..U+009F).
std::size_t control_length(std::string_view text, std::size_t at) {
  // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and pass as
  // smaller than 0x20.
  const auto c = static_cast<unsigned char>(text[at]);
  if (c < 0x20 || c == 0x7F) return 1;
  // U+0080 to U+009F are encoded as 0xC2 and a second byte equal to the code point. So C2 85 is a
  // control character of length 2, while C2 A0, a no-break space, gives 0.
  if (c == 0xC2 && at + 1 < text.size()) {
    const auto next = static_cast<unsigned char>(text[at + 1]);
    if (next >= 0x80 && next <= 0x9F) return 2;
  }
  return 0;
}

// The id with its control characters written as escapes, so that the message stays one line.
std::string printable_id(std::string_view id) {
  std::string shown;
  for (std::size_t i = 0; i < id.size();) {
    const std::size_t n = control_length(id, i);
    if (n == 0) {
      // Bytes of longer characters are copied one at a time, which puts the character together
      // again unchanged.
      shown += id[i++];
      continue;
    }
    const auto c = static_cast<unsigned char>(id[i]);
    switch (c) {
      case '\0': shown += "\\0"; break;
      case '\t': shown += "\\t"; break;
      case '\n': shown += "\\n"; break;
      case '\r': shown += "\\r"; break;
      default:
        shown += n == 1 ? fmt::format("\\x{:02X}", c)
                        : fmt::format("\\u{{{:04X}}}", static_cast<unsigned char>(id[i + 1]));
    }
    i += n;
  }
  return shown;
}

// Why the id cannot name a file inside the phase folder, if it cannot.
std::optional<std::string> unsafe_file_stem(std::string_view id) {
  // A NUL would end the file name early: "a\0b" would write a.json.
  if (id.find('\0') != std::string_view::npos)
    return fmt::format("Invalid problem id '{}': it contains a NUL character", printable_id(id));
  // A line feed or a tab would break the one line of every message that names the file.
  for (std::size_t i = 0; i < id.size(); ++i) {
    // Stepping byte by byte is enough: a continuation byte lies between 0x80 and 0xBF, so it is
    // never taken for a control character or for the lead byte 0xC2.
    if (control_length(id, i) != 0)
      return fmt::format("Invalid problem id '{}': it contains a control character", printable_id(id));
  }
  // A separator would reach another folder; "." and ".." on their own are the names of folders.
  if (id.find('/') != std::string_view::npos || id.find('\\') != std::string_view::npos || id == "." || id == "..")
    return fmt::format("Invalid problem id '{}': it must not contain '/' or '\\', nor be '.' or '..'", id);
  return std::nullopt;
}

// Results in the order the tasks finish.
class Completions {
 public:
  void push(TaskOutcome outcome) {
    std::lock_guard lock(mutex_);
    done_.push_back(std::move(outcome));
    ready_.notify_one();
  }
  // Blocks until an outcome is there. The predicate covers both an outcome pushed before the wait
  // began and a wake-up without one.
  TaskOutcome next() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !done_.empty(); });
    TaskOutcome out = std::move(done_.front());
    done_.pop_front();
    return out;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<TaskOutcome> done_;
};

// One file to make: the problem, its combination and its name.
struct Planned {
  // An index into the manifest's list for the phase's mode, not into the shuffled pool.
  std::size_t problem;
  // This view and the level point into the constant arrays above, so they stay valid for the whole
  // run.
  std::string_view verbosity;
  std::string_view level;  // empty for coding
  std::string file_name;
};

// The folder doubles as the prefix of file names in messages, timings and failures.
struct PhaseSpec {
  core::Mode mode;
  std::string_view folder;
  std::string_view model_label;  // "coding" / "design" in messages
  std::string model_id;
};

// Holds references to the arguments, the environment and the manifest, so all three must outlive
// it; run keeps them alive until it returns. Call start once, then the phases, then finish.
class DemoRun {
 public:
  DemoRun(const Args& args, const RunEnvironment& env, const DemoManifest& manifest, std::string date)
      : args_(args), env_(env), manifest_(manifest), date_(std::move(date)) {}

  // Returns 0 to go on, else the status the run ends with.
  int phase(const PhaseSpec& spec, std::mt19937_64& rng) {
    Console& out = *env_.console;
    const bool coding = spec.mode == core::Mode::Coding;
    const std::size_t combos = coding ? coding_verbosities.size() : design_verbosities.size() * levels.size();
    const std::size_t needed = combos * per_combo;
    const std::size_t found = coding ? manifest_.coding.size() : manifest_.system_design.size();
    // The count must match exactly because make_plan takes one pool entry for each file and does
    // not check for the end of the pool.
    if (found != needed) {
      out.line(fmt::format("Need exactly {} {} problems ({} combos x {} per combo), got {}", needed,
                           coding ? "coding" : "design", combos, per_combo, found));
      return 1;
    }
    // The id names a file inside the phase folder; it must not lead anywhere else.
    for (std::size_t i = 0; i < found; ++i) {
      const std::string& id = coding ? manifest_.coding[i].id : manifest_.system_design[i].id;
      if (auto unsafe = unsafe_file_stem(id)) {
        out.line(*unsafe);
        return 1;
      }
    }
    // Only indices are shuffled, so the manifest keeps its order while the pairing of problems
    // with combinations changes from run to run.
    std::vector<std::size_t> pool(found);
    for (std::size_t i = 0; i < found; ++i) pool[i] = i;
    std::shuffle(pool.begin(), pool.end(), rng);

    out.line("");
    out.line(fmt::format("=== {} demos ({} problems, {} combos x {} per combo = {} files) ===",
                         coding ? "Coding" : "System Design", found, combos, per_combo, needed));
    out.line(fmt::format("Model: {}", spec.model_id));

    const std::vector<Planned> plan = make_plan(coding, pool);
    // A dry run stops here, before a folder is created or a task started. The plan is drawn at
    // random, so a later real run may pair the problems differently.
    if (args_.dry_run) {
      for (const auto& p : plan) out.line(fmt::format("  Would generate: {}/{}", spec.folder, p.file_name));
      return 0;
    }

    auto key = api_key_for_model(spec.model_id);
    if (!key) {  // the variable went away since the key check
      out.line(fmt::format("Error: {} (needed for {} model '{}')", key.error(), spec.model_label, spec.model_id));
      return 1;
    }
    const std::filesystem::path folder = args_.output_dir / std::string(spec.folder);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
      out.line(fmt::format("Failed to create {}: {}", folder.string(), ec.message()));
      return 1;
    }

    // Shared with the callback of each task: if this function returns early, tasks still running
    // can push into a queue that still exists.
    auto completions = std::make_shared<Completions>();
    for (std::size_t index = 0; index < plan.size(); ++index) {
      start_demo_task(task_input(spec, plan[index], *key, folder, index), env_.steps, env_.console, semaphore_,
                      [completions](TaskOutcome o) { completions->push(std::move(o)); });
    }

    std::vector<DemoIndexEntry> entries;
    // Waits for one outcome per planned file, so each started task has to call its callback
    // exactly once; a missing call would block here for good.
    for (std::size_t i = 0; i < plan.size(); ++i) {
      TaskOutcome outcome = completions->next();
      if (!outcome) {
        out.line(fmt::format("Task panicked: {}", outcome.error()));
        return 1;
      }
      DemoResult& r = *outcome;
      // Recorded before the error is looked at, so a task that was timed and then failed still
      // counts in the timings.
      if (r.timing) timings_.push_back({fmt::format("{}/{}", spec.folder, r.file), r.timing->ttft, r.timing->total});
      if (r.error) {
        // One failed file does not end the phase; it is left out of the manifest and reported in
        // the summary.
        failures_.push_back(fmt::format("{}/{}: {}", spec.folder, r.file, *r.error));
        continue;
      }
      std::optional<std::string> level;
      if (r.level) level = core::ascii_lower(*r.level);  // the fixed levels are ASCII
      entries.push_back({r.id, r.file, r.title, r.description, r.verbosity, std::move(level)});
    }
    // Outcomes arrive in finishing order, which varies; sorting by file name gives the manifest a
    // steady order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const DemoIndexEntry& a, const DemoIndexEntry& b) { return a.file < b.file; });

    auto written = write_manifest(folder, DemoIndex{{date_, spec.model_id}, std::move(entries)});
    if (written) {
      out.line(fmt::format("  Wrote {}/manifest.json", spec.folder));
    } else {
      out.line(fmt::format("Failed to write {} manifest: {}", spec.model_label, written.error()));
      // The phase still returns 0, so the next one can run, but the recorded failure makes the
      // final status 1.
      failures_.push_back(fmt::format("{}/manifest.json: {}", spec.folder, written.error()));
    }
    return 0;
  }

  // Must come before the first phase, because the tasks are given this semaphore, which is null
  // until now. The wall clock starts here too, after the manifest and the keys have been checked.
  void start(std::uint64_t concurrency) {
    started_ = std::chrono::steady_clock::now();
    semaphore_ = core::FifoSemaphore::create(concurrency);
  }

  int finish() {
    const auto wall = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started_);
    return print_summary(*env_.console, timings_, failures_, wall);
  }

 private:
  // Walks the combinations in a fixed order and hands each the next two pool entries. For coding,
  // entries 0 and 1 become "clean", 2 and 3 "normal", 4 and 5 "explanatory". For design, the first
  // pair is "concise" with "Junior" and the last, entries 22 and 23, "explanatory" with "Staff".
  std::vector<Planned> make_plan(bool coding, const std::vector<std::size_t>& pool) const {
    std::vector<Planned> plan;
    std::size_t next = 0;
    auto take = [&](std::string_view verbosity, std::string_view level) {
      for (std::size_t k = 0; k < per_combo; ++k) {
        const std::size_t problem = pool[next++];
        std::string name;
        if (coding) {
          name = fmt::format("{}.{}.json", manifest_.coding[problem].id, verbosity);
        } else {
          name = fmt::format("{}.{}.{}.json", manifest_.system_design[problem].id, verbosity, core::ascii_lower(level));
        }
        plan.push_back({problem, verbosity, level, std::move(name)});
      }
    };
    if (coding) {
      for (auto v : coding_verbosities) take(v, "");
    } else {
      for (auto v : design_verbosities) {
        for (auto l : levels) take(v, l);
      }
    }
    return plan;
  }

  TaskInput task_input(const PhaseSpec& spec, const Planned& p, const std::string& key,
                       const std::filesystem::path& folder, std::size_t index) const {
    TaskInput in;
    in.mode = spec.mode;
    if (spec.mode == core::Mode::Coding) {
      in.problem = manifest_.coding[p.problem];
    } else {
      const DesignProblem& d = manifest_.system_design[p.problem];
      // Tasks take a single problem type, so a design problem travels as a CodingProblem with
      // empty lists. Its level is set only in this branch.
      in.problem = CodingProblem{d.id, d.title, d.description, {}, {}, {}};
      in.level = std::string(p.level);
    }
    in.verbosity = std::string(p.verbosity);
    in.model_id = spec.model_id;
    in.api_key = key;
    in.file_name = p.file_name;
    in.folder = folder;
    in.id = in.problem.id;
    in.title = in.problem.title;
    in.description = short_description(in.problem.description);
    // Spreads out the starts within a phase: index 0 has no delay, index 5 has 1000 ms, and index
    // 23, the last design file, has 4600 ms.
    in.delay = stagger * static_cast<std::int64_t>(index);
    return in;
  }

  const Args& args_;
  const RunEnvironment& env_;
  const DemoManifest& manifest_;
  std::string date_;
  std::chrono::steady_clock::time_point started_;
  std::shared_ptr<core::FifoSemaphore> semaphore_;
  std::vector<std::string> failures_;
  std::vector<TimingRecord> timings_;
};

// Draws 16 words of 32 bits, since a single one would allow only 2^32 different starting states;
// seed_seq spreads them over the generator's much larger state.
std::mt19937_64 seeded_generator() {
  std::random_device device;
  std::array<std::uint32_t, 16> words{};
  for (auto& w : words) w = device();
  std::seed_seq seq(words.begin(), words.end());
  return std::mt19937_64(seq);
}

}  // namespace

std::string utc_date_today() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::gmtime_r(&now, &parts);
  char text[32];
  // Returns the length without the final NUL: 10 for a date such as 2001-02-03.
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return std::string(text, n);
}

int run(const Args& args, const RunEnvironment& env) {
  Console& out = *env.console;
  auto text = read_text_file(args.manifest_path);
  if (!text) {
    out.line(fmt::format("Failed to read manifest at {}: {}", args.manifest_path.string(), text.error()));
    return 1;
  }
  auto manifest = parse_demo_manifest(*text);
  if (!manifest) {
    out.line(fmt::format("Failed to parse manifest: {}", manifest.error()));
    return 1;
  }
  const DefaultModels models = env.default_models();
  const std::string date = env.today();

  // Without a mode both phases run. The test of "all" comes first in the two lines below, so an
  // empty optional is never dereferenced.
  const bool all = !args.mode.has_value();
  const bool want_coding = all || *args.mode == "coding";
  const bool want_design = all || *args.mode == "design";
  const PhaseSpec coding{core::Mode::Coding, "coding", "coding", models.coding};
  const PhaseSpec design{core::Mode::SystemDesign, "system-design", "design", models.system_design};

  // Checks the keys of all wanted phases before the first one starts, so a missing design key ends
  // the run before any coding answer is requested. This applies to a dry run as well.
  for (const PhaseSpec* spec : {&coding, &design}) {
    if (!(spec == &coding ? want_coding : want_design)) continue;
    if (auto key = api_key_for_model(spec->model_id); !key) {
      out.line(fmt::format("Error: {} (needed for {} model '{}')", key.error(), spec->model_label, spec->model_id));
      return 1;
    }
  }

  DemoRun demo_run(args, env, *manifest, date);
  demo_run.start(args.concurrency);
  out.line(fmt::format("Concurrency: {} parallel LLM calls", args.concurrency));
  // One generator serves both phases, so the design shuffle continues the random sequence that the
  // coding shuffle began.
  auto rng = seeded_generator();
  if (want_coding) {
    // A status other than 0 ends the run at once, without the design phase or the summary.
    if (int status = demo_run.phase(coding, rng)) return status;
  }
  if (want_design) {
    if (int status = demo_run.phase(design, rng)) return status;
  }
  return demo_run.finish();
}

}  // namespace tindrel::brackenfold
