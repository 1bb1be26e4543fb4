#pragma once
// How this copy was installed. Set once by start-up before any reader runs.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/outcome.hpp"

namespace tindrel::app_shell {

enum class DistributionChannel { Direct, MicrosoftStore };

std::string_view debug_text(DistributionChannel c);    // "Direct" / "MicrosoftStore"
std::string_view channel_text(DistributionChannel c);  // "direct" / "msix-store"

DistributionChannel channel_from_package_status(std::int32_t status);

// The process-wide value; unset reads as Direct.
std::optional<DistributionChannel> DISTRIBUTION_CHANNEL();
void set_distribution_channel(DistributionChannel c);  // once, by start-up

core::Outcome get_distribution_channel();

}  // namespace tindrel::app_shell
