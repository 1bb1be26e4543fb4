/*
 * Answers with one fixed code, without asking the system anything.
 */
#include "platform/package_identity.hpp"

namespace tindrel::platform {
std::int32_t current_package_full_name_status() { return APPMODEL_ERROR_NO_PACKAGE; }
}  // namespace tindrel::platform
