#include <malloc.h>

#include <cstdio>
#include <cstdlib>

#include <string_view>

#include "desktop/gtk/screenshot_portal.hpp"
#include "platform/memory_privacy.hpp"
#include "start_app.hpp"

int main(int argc, char** argv) {
  // A capture's helper in a Wayland session: it reads no keys and asks only the portal.
  if (argc == 2 && std::string_view(argv[1]) == tindrel::platform::kPortalHelperArgument) {
    const int code = tindrel::desktop::gtk::run_screenshot_portal_helper();
    std::fflush(nullptr);
    std::_Exit(code);
  }
  // Fixed thresholds instead of the C library's moving ones, which rise with the largest block
  // freed: a long answer's big buffers are then mapped on their own and given back when freed,
  // and the heaps of the worker threads shrink again, so the program returns to its resting size.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
  // First of all: the keys read from now on stay out of core dumps and other processes' reach.
  if (auto kept = tindrel::platform::keep_memory_private(); !kept)
    std::fprintf(stderr, "The process stays dumpable: %s\n", kept.error().c_str());
  const int code = tindrel::app_shell::start_app(argc, argv);
  // Commands may still run on worker threads (a provider call can take minutes): the process
  // ends without tearing the libraries down under them. What they keep is written as they go.
  std::fflush(nullptr);
  std::_Exit(code);
}
