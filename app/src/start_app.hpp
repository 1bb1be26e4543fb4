#pragma once
// The whole life of tindrel_app: logging, shared state, plugins, the router, the application
// context on its own thread, then the event loop. Returns the process exit code.
namespace tindrel::app_shell {
int start_app(int argc, char** argv);
}  // namespace tindrel::app_shell
