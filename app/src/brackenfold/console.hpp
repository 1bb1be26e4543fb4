#pragma once
// Where the demo generator's messages go: one whole line at a time, so lines of concurrent
// tasks never mix.
#include <memory>
#include <string_view>

namespace tindrel::brackenfold {

class Console {
 public:
  virtual ~Console() = default;
  virtual void line(std::string_view text) = 0;
};

// Standard error; every line leaves in one locked write.
std::shared_ptr<Console> stderr_console();

}  // namespace tindrel::brackenfold
