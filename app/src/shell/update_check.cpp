#include "shell/update_check.hpp"

namespace tindrel::shell {
core::Outcome check_latest_version() { return core::not_available("check_latest_version"); }
}  // namespace tindrel::shell
