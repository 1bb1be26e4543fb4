// What the setup step reads of the running program and the user's environment.
#include "app_shell/setup.hpp"
#include "context/app_context.hpp"
#include "window/screenshot_mode.hpp"

namespace tindrel::app_shell {

// Fails only when the configuration cannot be read. The scheme places and program path sit in
// std::expected fields, so an error there travels inside the result and setup_app goes on with its
// other steps.
desktop::Result<SetupEnvironment> current_setup_environment() {
  auto config = context::app_config();
  if (!config) return std::unexpected(std::move(config.error()));
  return SetupEnvironment{window::SCREENSHOT_MODE(), std::move(config->deep_link_schemes),
                          platform::scheme_registration_places(platform::current_base_dir_sources()),
                          platform::current_program_path(), kRevealSafetyNet};
}

// Gathers the real environment for the three-argument overload; on failure none of the setup steps
// run and the caller gets the error.
desktop::Result<void> setup_app(const std::shared_ptr<desktop::AppHandle>& app,
                                std::shared_ptr<hotkeys::ConflictList> conflicts) {
  auto environment = current_setup_environment();
  if (!environment) return std::unexpected(std::move(environment.error()));
  return setup_app(app, std::move(conflicts), std::move(*environment));
}

}  // namespace tindrel::app_shell
