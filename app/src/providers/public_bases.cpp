/*
 * Gathers three base addresses into one value and replaces them together. Only the update service
 * address is stored here, in a function-local static behind a mutex; the two API bases are read
 * from and handed to the provider namespaces.
 */
#include "providers/public_bases.hpp"

#include <mutex>

#include "providers/anthropic/client.hpp"
#include "providers/openai/calls.hpp"

#ifndef TINDREL_UPDATE_SERVICE_URL
#define TINDREL_UPDATE_SERVICE_URL "https://updates.tindrel.app"
#endif

namespace tindrel::providers {
namespace {

struct Holder {
  std::mutex mutex;
  std::string update_service = TINDREL_UPDATE_SERVICE_URL;
};

Holder& holder() {
  static Holder h;
  return h;
}

}  // namespace

PublicBases public_bases() {
  auto& h = holder();
  std::lock_guard lock(h.mutex);
  return {anthropic::public_api_base(), openai::public_api_base(), h.update_service};
}

void point_public_bases_at(PublicBases bases) {
  auto& h = holder();
  // Held across all three writes, so a concurrent public_bases() sees the addresses from before or
  // after this call, not a mix.
  std::lock_guard lock(h.mutex);
  h.update_service = std::move(bases.update_service);
  anthropic::point_public_api_base_at(std::move(bases.anthropic_api));
  openai::point_public_api_base_at(std::move(bases.openai_api));
}

}  // namespace tindrel::providers
