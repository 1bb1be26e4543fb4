// What the setup step reads of the running program and the user's environment.
#include "context/app_context.hpp"
#include "shell/setup.hpp"
#include "window/screenshot_mode.hpp"

namespace tindrel::shell {

SetupEnvironment current_setup_environment() {
  return SetupEnvironment{window::SCREENSHOT_MODE(), context::app_config().deep_link_schemes,
                          platform::scheme_registration_places(platform::current_base_dir_sources()),
                          platform::current_program_path(), kRevealSafetyNet};
}

desktop::Result<void> setup_app(const std::shared_ptr<desktop::AppHandle>& app,
                                std::shared_ptr<hotkeys::ConflictList> conflicts) {
  return setup_app(app, std::move(conflicts), current_setup_environment());
}

}  // namespace tindrel::shell
