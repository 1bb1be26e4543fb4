#pragma once
// Our small application framework: the running application handle, managed state looked up by
// type, command calls from the page and their replies. Knows nothing of the features it hosts.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "desktop/window.hpp"

namespace tindrel::desktop {

// Managed state: one shared value per type, registered before the window exists.
class StateRegistry {
 public:
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    values_.try_emplace(std::type_index(typeid(T)), std::move(value));
  }
  template <class T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

// The running application as commands and tasks see it. Safe to use from any thread.
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  virtual std::shared_ptr<Window> get_window(std::string_view label) = 0;
  // Sends an event to every window's page; events of one sender arrive in order.
  virtual Result<void> emit(std::string_view event, const nlohmann::json& payload) = 0;
  // For payloads whose key order the page sees as written.
  virtual Result<void> emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
  // Ends the event loop; the process then exits with `code`.
  virtual void exit(int code) = 0;
  // Calls `on_ready` on the event loop whenever `fd` has something to read, for as long as it
  // returns true. An application without an event loop (tests) refuses.
  virtual Result<void> watch_readable(int fd, std::function<bool()> on_ready) {
    (void)fd;
    (void)on_ready;
    return std::unexpected(std::string("no event loop to watch a descriptor"));
  }
  StateRegistry& state() { return state_; }

 private:
  StateRegistry state_;
};

// Answers one page call exactly once, from any thread. The texts are JSON.
class Resolver {
 public:
  virtual ~Resolver() = default;
  virtual void resolve(std::string json_text) = 0;
  virtual void reject(std::string json_text) = 0;
  // The answer's longest text will come back from the page as an argument (a capture's picture
  // as the extraction's): the bridge may keep it, so that the page need not carry it back.
  virtual void keep_long_text() {}
};

struct InvokeCall {
  std::string command;
  nlohmann::json args;  // as sent; not necessarily an object
  std::shared_ptr<AppHandle> app;
  std::shared_ptr<Window> window;  // the window whose page made the call
  std::shared_ptr<Resolver> resolver;
};

// Returns false when the command is not the handler's: the framework then rejects the call
// with its not-found error.
using CommandHandler = std::function<bool(InvokeCall)>;

std::string not_found_message(std::string_view command);

}  // namespace tindrel::desktop
