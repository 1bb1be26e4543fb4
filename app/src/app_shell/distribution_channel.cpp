/*
 * Keeps the install channel as one process-wide atomic integer that readers load and the setter
 * fills once. A package status can be mapped to a channel, and the command's reply turns the
 * stored value into text, with unset read as Direct.
 */
#include "app_shell/distribution_channel.hpp"

#include <atomic>

#include "platform/package_identity.hpp"

namespace tindrel::app_shell {
namespace {
// 0 unset, 1 Direct, 2 MicrosoftStore
std::atomic<int> g_channel{0};
}  // namespace

std::string_view debug_text(DistributionChannel c) {
  return c == DistributionChannel::Direct ? "Direct" : "MicrosoftStore";
}
std::string_view channel_text(DistributionChannel c) {
  return c == DistributionChannel::Direct ? "direct" : "msix-store";
}

DistributionChannel channel_from_package_status(std::int32_t status) {
  // Only the no-package status gives Direct; every other value, other error codes included, gives
  // MicrosoftStore.
  return status == platform::APPMODEL_ERROR_NO_PACKAGE ? DistributionChannel::Direct
                                                       : DistributionChannel::MicrosoftStore;
}

std::optional<DistributionChannel> DISTRIBUTION_CHANNEL() {
  switch (g_channel.load(std::memory_order_acquire)) {
    case 1: return DistributionChannel::Direct;
    case 2: return DistributionChannel::MicrosoftStore;
    default: return std::nullopt;
  }
}

void set_distribution_channel(DistributionChannel c) {
  int expected = 0;
  // Succeeds only while the value is 0: after Direct has stored 1, a later call with
  // MicrosoftStore finds 1 and changes nothing.
  g_channel.compare_exchange_strong(expected, c == DistributionChannel::Direct ? 1 : 2, std::memory_order_acq_rel);
}

core::Outcome get_distribution_channel() {
  auto c = DISTRIBUTION_CHANNEL().value_or(DistributionChannel::Direct);
  return core::reply_text(channel_text(c));
}

}  // namespace tindrel::app_shell
