/*
 * Keeps two service base URLs behind one mutex and passes the OpenAI one through to the client
 * library that stores it. Reads and writes hold the same lock across all three, so a snapshot
 * never mixes two updates made here.
 */
#include "core/http/public_bases.hpp"

#include <mutex>

#include "tdrl_openai_client/shared_client.hpp"

#ifndef TINDREL_UPDATE_SERVICE_URL
// Applies only when the build does not define its own URL.
#define TINDREL_UPDATE_SERVICE_URL "https://updates.tindrel.app"
#endif

namespace tindrel::core::http {
namespace {

struct Holder {
  std::mutex mutex;
  std::string anthropic_api = "https://api.anthropic.com/v1";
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
  return {h.anthropic_api, tdrl_openai_client::public_api_base(), h.update_service};
}

void point_public_bases_at(PublicBases bases) {
  auto& h = holder();
  std::lock_guard lock(h.mutex);
  h.anthropic_api = std::move(bases.anthropic_api);
  h.update_service = std::move(bases.update_service);
  tdrl_openai_client::point_public_api_base_at(std::move(bases.openai_api));
}

}  // namespace tindrel::core::http
