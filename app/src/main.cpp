#include <malloc.h>

#include <cstdio>
#include <cstdlib>

#include "platform/memory_privacy.hpp"
#include "start_app.hpp"

int main(int argc, char** argv) {
  // Fixed thresholds instead of the C library's moving ones, which rise with the largest block
  // freed: a long answer's big buffers are then mapped on their own and given back when freed,
  // and the heaps of the worker threads shrink again, so the program returns to its resting size.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
  // First of all: the keys read from now on stay out of core dumps and other processes' reach.
  if (auto kept = tindrel::platform::keep_memory_private(); !kept)
    std::fprintf(stderr, "The process stays dumpable: %s\n", kept.error().c_str());
  const int code = tindrel::shell::start_app(argc, argv);
  // Commands may still run on worker threads (a provider call can take minutes): the process
  // ends without tearing the libraries down under them. What they keep is written as they go.
  std::fflush(nullptr);
  std::_Exit(code);
}
