// brackenfold: generates the demo answer files and manifests that the overlay's demo mode
// replays. Every message goes to standard error.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "brackenfold/args.hpp"
#include "brackenfold/console.hpp"
#include "brackenfold/library_steps.hpp"
#include "brackenfold/run.hpp"
#include "core/runtime.hpp"
#include "core/utf8.hpp"
#include "platform/memory_privacy.hpp"

int main(int argc, char** argv) {
  using namespace tindrel;
  // Before the keys are read from the environment: they stay out of core dumps and other
  // processes' reach.
  if (auto kept = platform::keep_memory_private(); !kept)
    std::fprintf(stderr, "The process stays dumpable: %s\n", kept.error().c_str());
  // A closed standard error must not kill the run half way through its files.
  std::signal(SIGPIPE, SIG_IGN);
  auto console = brackenfold::stderr_console();
  if (auto started = core::start_runtime(); !started) {
    console->line("Failed building the Runtime: " + started.error());
    return 1;
  }

  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) {
    arguments.emplace_back(argv[i]);
    if (!core::valid_utf8(arguments.back())) {
      console->line("Argument is not valid UTF-8 text");
      return 1;
    }
  }
  auto args = brackenfold::parse_args(arguments, TINDREL_APP_PACKAGE_DIR);
  if (!args) {
    for (const auto& line : args.error().lines) console->line(line);
    return args.error().status;
  }

  const brackenfold::RunEnvironment env{console, brackenfold::library_steps(), brackenfold::catalogue_default_models,
                                        brackenfold::utc_date_today};
  const int status = brackenfold::run(*args, env);
  if (status != 0) {
    // Tasks of an aborted phase may still be running: leave without tearing down under them.
    std::_Exit(status);
  }
  core::shutdown_runtime();
  return 0;
}
