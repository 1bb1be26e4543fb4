/*
 * Queues events by name until their first listener subscribes or the page has started. Once a name
 * is marked as listened to or close() has run, hold() drops its events.
 */
#include "desktop/early_events.hpp"

#include <iterator>

namespace tindrel::desktop {

void EarlyEvents::hold(const std::string& name, std::string delivery) {
  if (!open_ || listened_.contains(name)) return;
  auto it = held_.find(name);
  if (it == held_.end()) {
    // Only a new name is refused here; names already held still take events.
    if (held_.size() >= kNames) return;
    it = held_.emplace(name, std::deque<std::string>{}).first;
  }
  if (it->second.size() >= kPerName) it->second.pop_front();
  it->second.push_back(std::move(delivery));
}

std::vector<std::string> EarlyEvents::first_listener(const std::string& name) {
  if (!listened_.insert(name).second) return {};
  auto it = held_.find(name);
  if (it == held_.end()) return {};
  std::vector<std::string> out(std::make_move_iterator(it->second.begin()), std::make_move_iterator(it->second.end()));
  held_.erase(it);
  return out;
}

void EarlyEvents::close() {
  open_ = false;
  held_.clear();
}

}  // namespace tindrel::desktop
