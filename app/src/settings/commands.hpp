/*
 * Declares the four command entry points over the settings store; only persist_settings takes a
 * document.
 */
#pragma once
// Settings commands.
#include "core/outcome.hpp"
#include "settings/document.hpp"

namespace tindrel::settings {
core::Outcome read_settings();
core::Outcome persist_settings(const Settings& settings);
core::Outcome reset_to_defaults();
core::Outcome get_default_settings();
}  // namespace tindrel::settings
