#pragma once
// The demo run: the problem file becomes the coding and system-design answer files and their
// manifests, under one concurrency limit, ending with the summary.
#include <functional>
#include <memory>
#include <string>

#include "brackenfold/args.hpp"
#include "brackenfold/console.hpp"
#include "brackenfold/task.hpp"

namespace tindrel::brackenfold {

struct DefaultModels {
  std::string coding;
  std::string system_design;
};

// What the run takes from the rest of the program.
struct RunEnvironment {
  std::shared_ptr<Console> console;
  std::shared_ptr<const AnswerSteps> steps;
  std::function<DefaultModels()> default_models;
  std::function<std::string()> today;  // "%Y-%m-%d" on the UTC clock
};

// The current UTC date as "%Y-%m-%d".
std::string utc_date_today();

// Returns the exit status. On a status that ends the run early, tasks still running keep only
// shared state alive and may be left to the process exit.
int run(const Args& args, const RunEnvironment& env);

}  // namespace tindrel::brackenfold
