/*
 * Turns one task into a prompt, a timed model call, a parsed answer and a JSON file.
 * start_demo_task waits out the delay, queues for a permit and moves the work to the network pool,
 * where guarded runs generate_demo. A failed step comes back inside DemoResult::error, while an
 * exception becomes the error side of TaskOutcome, so done has to look at both.
 */
#include "brackenfold/task.hpp"

#include <fmt/format.h>

#include "brackenfold/output_files.hpp"
#include "brackenfold/summary.hpp"
#include "brackenfold/text.hpp"
#include "core/runtime.hpp"
#include "core/unicode_space.hpp"

namespace tindrel::brackenfold {
namespace {

std::string_view folder_label(const TaskInput& input) {
  return input.mode == core::Mode::Coding ? "coding" : "system-design";
}

DemoResult result_base(const TaskInput& input) {
  // Filled by position, so the order must follow the fields of DemoResult; the three empty values
  // are level, timing and error.
  DemoResult r{input.file_name, input.id,     input.title,  input.description,
               input.verbosity, std::nullopt, std::nullopt, std::nullopt};
  if (input.mode == core::Mode::SystemDesign) r.level = input.level;
  return r;
}

// An exception that got past here would skip the permit's release and the done call that follow in
// start_demo_task.
TaskOutcome guarded(const TaskInput& input, const AnswerSteps& steps, Console& console) {
  try {
    return generate_demo(input, steps, console);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  } catch (...) {
    return std::unexpected(std::string("unknown exception"));
  }
}

}  // namespace

DemoResult generate_demo(const TaskInput& input, const AnswerSteps& steps, Console& console) {
  const bool coding = input.mode == core::Mode::Coding;
  DemoResult result = result_base(input);
  // Prints the progress line before the text is moved into the result, then returns a copy of that
  // result with timing still unset.
  auto fail = [&](std::string text) {
    console.line(fmt::format("  {}/{} FAILED: {}", folder_label(input), input.file_name, text));
    result.error = std::move(text);
    return result;
  };

  auto system = steps.render_prompt(input.mode, "English", coding ? "Python" : "", coding ? "" : input.level,
                                    input.verbosity);
  if (!system) return fail(std::move(system.error()));
  CodingProblem problem = input.problem;
  // Works on a copy of the problem, so the shared input keeps its untrimmed text.
  problem.description = std::string(core::trim_unicode_space(problem.description));
  std::string user = steps.format_problem(problem);
  // Only coding answers have a separate "clean" schema: coding with any other verbosity gives
  // "coding_solution", and a design task ignores verbosity here.
  const std::string schema_name = !coding                      ? "system_design_solution"
                                  : input.verbosity == "clean" ? "coding_solution_clean"
                                                               : "coding_solution";
  auto response = steps.timed_call(input.api_key, input.model_id, *system, user, schema_name,
                                   steps.schema(schema_name));
  system->clear();
  user.clear();
  if (!response) return fail(std::move(response.error()));

  auto solution = steps.parse(input.mode, response->text);
  if (!solution) {
    if (coding) {
      return fail(fmt::format("Failed to parse coding solution for {}/{}: {}", input.problem.title, input.verbosity,
                              solution.error()));
    }
    return fail(fmt::format("Failed to parse design solution for {}/{}/{}: {}", input.problem.title, input.verbosity,
                            input.level, solution.error()));
  }

  console.line(fmt::format("  {}/{} OK  (TTFT {:.2f}s, total {:.1f}s)", folder_label(input), input.file_name,
                           seconds_of(response->ttft), seconds_of(response->total)));
  result.timing = DemoTiming{response->ttft, response->total};
  // The OK line is already out and timing is set, so a failed write shows up only as an error next
  // to the timing.
  if (auto written = write_json_file(input.folder, input.file_name, *solution); !written) {
    result.error = std::move(written.error());
  }
  return result;
}

void start_demo_task(TaskInput input, std::shared_ptr<const AnswerSteps> steps, std::shared_ptr<Console> console,
                     std::shared_ptr<core::FifoSemaphore> semaphore, std::function<void(TaskOutcome)> done) {
  // Read before input is moved into the shared task on the next line.
  const auto delay = input.delay;
  auto task = std::make_shared<TaskInput>(std::move(input));
  auto ask_for_permit = [task, steps, console, semaphore, done = std::move(done)] {
    semaphore->acquire_async([task, steps, console, done](core::FifoSemaphore::Permit permit) {
      // The model call waits on the network: the runtime's network pool grows with the permit
      // holders, so the permits stay the only bound on calls in flight.
      auto held = std::make_shared<core::FifoSemaphore::Permit>(std::move(permit));
      // The lambda is not mutable, so its captures are const; holding the permit through a
      // shared_ptr still lets it call release.
      core::spawn_network([task, steps, console, done, held] {
        TaskOutcome outcome = guarded(*task, *steps, *console);
        // Released before done runs, so a slow callback does not keep the next task waiting for a
        // permit.
        held->release();
        done(std::move(outcome));
      });
    });
  };
  // The permit is asked for only after the delay, so a delayed task occupies no place in the queue
  // meanwhile. Without a delay the request is made on the calling thread.
  if (delay.count() > 0) {
    core::spawn_after(delay, std::move(ask_for_permit));
  } else {
    ask_for_permit();
  }
}

}  // namespace tindrel::brackenfold
