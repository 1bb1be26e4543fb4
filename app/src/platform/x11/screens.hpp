#pragma once
// The displays of the X screen: RandR monitors (1.5) in the server's order, or the whole root
// screen as one primary display when RandR cannot tell.
#include <cstdint>
#include <vector>

#include "platform/x11/connection.hpp"

namespace tindrel::platform::x11 {

struct Monitor {
  std::uint32_t id = 0;  // the monitor's name atom; the root window for the whole screen
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool primary = false;
};

Result<std::vector<Monitor>> list_monitors(const Connection& conn);

}  // namespace tindrel::platform::x11
