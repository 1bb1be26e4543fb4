/*
 * Registers a set of shortcuts one after the other and keeps each result, so a refused combination
 * does not stop the rest.
 */
#include "platform/global_shortcuts.hpp"

#include <utility>

namespace tindrel::platform {

std::vector<std::expected<void, std::string>> GlobalShortcuts::register_set(std::vector<ShortcutRequest> requests) {
  std::vector<std::expected<void, std::string>> results;
  results.reserve(requests.size());
  for (auto& r : requests) results.push_back(register_combination(r.combination, std::move(r.handler)));
  return results;
}

}  // namespace tindrel::platform
