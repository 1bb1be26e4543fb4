#pragma once
// The single-instance plugin. Initialised in the first launch, it claims the per-user endpoint
// and, while the event loop runs, passes every later launch's command line and working
// directory to the callback on the main thread. Initialised in a later launch, it hands this
// launch over to the first and asks the application to exit with 0 before any window exists.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/builder.hpp"

namespace tindrel::desktop {

using SecondInstanceCallback = std::function<void(AppHandle& app, std::vector<std::string> args, std::string cwd)>;

// `args` is this process's command line, program path first. Implemented in desktop/gtk.
std::unique_ptr<Plugin> single_instance_plugin(std::vector<std::string> args, SecondInstanceCallback callback);

}  // namespace tindrel::desktop
