/*
 * Clears the process-wide dumpable flag through prctl and turns a failed call's errno into the
 * error text.
 */
#include "platform/memory_privacy.hpp"

#include <sys/prctl.h>

#include <cerrno>

#include "platform/private_files.hpp"

namespace tindrel::platform {

std::expected<void, std::string> keep_memory_private() {
  if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return std::unexpected(errno_text(errno));
  return {};
}

}  // namespace tindrel::platform
