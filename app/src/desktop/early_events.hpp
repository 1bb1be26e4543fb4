#pragma once
// Events the core sends while the page is still starting, before it listens to them. The page
// subscribes only once its scripts run, often seconds after the first events (the hotkey
// registration results, for one): each event name keeps what was sent before its first
// listener, and that listener receives it when it subscribes. Only while starting: the page's
// own reveal of its window ends it, and so does the first listener of each name for that name.
// Main thread only.
#include <cstddef>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tindrel::desktop {

class EarlyEvents {
 public:
  static constexpr std::size_t kPerName = 8;
  static constexpr std::size_t kNames = 32;

  // An event that no page listened to; kept while starting when its name never had a listener.
  // Past the bounds the oldest of the name is dropped, and a name beyond kNames is not kept.
  void hold(const std::string& name, std::string delivery);
  // A page subscribes to `name`: what was kept for it, in the order sent, and nothing on later
  // subscriptions.
  std::vector<std::string> first_listener(const std::string& name);
  // The page has started: nothing more is kept and what was kept is dropped.
  void close();
  bool open() const { return open_; }

 private:
  bool open_ = true;
  std::set<std::string> listened_;
  std::map<std::string, std::deque<std::string>> held_;
};

}  // namespace tindrel::desktop
