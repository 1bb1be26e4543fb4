#include "settings/commands.hpp"

namespace tindrel::settings {
core::Outcome read_settings() { return core::not_available("read_settings"); }
core::Outcome persist_settings(const nlohmann::json&) { return core::not_available("persist_settings"); }
core::Outcome reset_to_defaults() { return core::not_available("reset_to_defaults"); }
core::Outcome get_default_settings() { return core::not_available("get_default_settings"); }
}  // namespace tindrel::settings
