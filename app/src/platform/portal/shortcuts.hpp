#pragma once
// Global shortcuts in a Wayland session, through the desktop portal's GlobalShortcuts
// interface on the session bus. A set is bound in a session of its own (the portal binds a
// session's shortcuts once), and dropping the shortcuts closes the sessions. Handlers run on the
// client's own thread, one at a time, in the order of the portal's signals.
#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include "platform/global_shortcuts.hpp"

namespace tindrel::platform {

class PortalShortcuts final : public GlobalShortcuts {
 public:
  // How long a request waits for the portal's answer (which may wait on the user's choice in
  // a dialog) before it counts as refused.
  static constexpr std::chrono::seconds kAnswerWait{120};

  // `bus_address` empty: the session bus. Fails when the bus cannot be reached or the desktop
  // offers no global shortcuts there (no interface, or no backend behind it).
  static std::expected<std::shared_ptr<PortalShortcuts>, std::string> connect(
      const std::string& bus_address = {}, std::chrono::milliseconds answer_wait = kAnswerWait);
  ~PortalShortcuts() override;

  std::expected<void, std::string> register_combination(const KeyCombination& combination, KeyHandler handler) override;
  std::vector<std::expected<void, std::string>> register_set(std::vector<ShortcutRequest> requests) override;
  std::expected<void, std::string> unregister_all() override;

  struct State;

 private:
  explicit PortalShortcuts(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tindrel::platform
