#include <cstdio>
#include <cstdlib>

#include "shell/start_app.hpp"

int main(int argc, char** argv) {
  const int code = tindrel::shell::start_app(argc, argv);
  // Commands may still run on worker threads (a provider call can take minutes): the process
  // ends without tearing the libraries down under them. What they keep is written as they go.
  std::fflush(nullptr);
  std::_Exit(code);
}
