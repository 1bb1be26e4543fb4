#pragma once
// One generation task: one problem at one verbosity (and level) becomes one timed, parsed and
// written answer file, with its progress line and its result.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "brackenfold/console.hpp"
#include "brackenfold/problems.hpp"
#include "core/fifo_semaphore.hpp"
#include "core/mode.hpp"
#include "generation/timed_stream.hpp"

namespace tindrel::brackenfold {

struct TaskInput {
  core::Mode mode = core::Mode::Coding;
  // The problem the prompt is built from; a design problem carries no lists.
  CodingProblem problem;
  std::string verbosity;
  std::string level;  // design tasks only, capitalised ("Senior")
  std::string model_id;
  std::string api_key;
  std::string file_name;
  std::filesystem::path folder;
  std::string id;
  std::string title;
  std::string description;  // the short description
  std::chrono::milliseconds delay{0};
};

struct DemoTiming {
  std::chrono::nanoseconds ttft{};
  std::chrono::nanoseconds total{};
};

struct DemoResult {
  std::string file;
  std::string id;
  std::string title;
  std::string description;
  std::string verbosity;
  std::optional<std::string> level;
  std::optional<DemoTiming> timing;
  std::optional<std::string> error;
};

// The library services a task goes through, one member per call.
struct AnswerSteps {
  std::function<std::expected<std::string, std::string>(core::Mode mode, std::string_view language,
                                                        std::string_view programming_language,
                                                        std::string_view design_level, std::string_view verbosity)>
      render_prompt;
  // `problem` holds the trimmed description.
  std::function<std::string(const CodingProblem& problem)> format_problem;
  // A fresh copy of the named answer schema.
  std::function<nlohmann::ordered_json(std::string_view schema_name)> schema;
  std::function<std::expected<generation::TimedResponse, std::string>(
      const std::string& key, const std::string& model_id, const std::string& system, const std::string& user,
      const std::string& schema_name, nlohmann::ordered_json schema)>
      timed_call;
  // The answer as the `GeneratedSolution` JSON of the mode's record, or the reader's error.
  std::function<std::expected<nlohmann::ordered_json, std::string>(core::Mode mode, const std::string& text)> parse;
};

// Steps 3 to 10 on the calling thread (the permit is the caller's).
DemoResult generate_demo(const TaskInput& input, const AnswerSteps& steps, Console& console);

// What a running task hands back: its result, or the cause of an abnormal end.
using TaskOutcome = std::expected<DemoResult, std::string>;

// Sleeps the delay on a timer, waits for a permit in arrival order, then works on a thread of
// its own; `done` receives the outcome after the permit has gone back.
void start_demo_task(TaskInput input, std::shared_ptr<const AnswerSteps> steps, std::shared_ptr<Console> console,
                     std::shared_ptr<core::FifoSemaphore> semaphore, std::function<void(TaskOutcome)> done);

}  // namespace tindrel::brackenfold
