#pragma once
// Global shortcuts on X11: passive key grabs on the root window over a connection of their
// own. The owner watches `fds()` on its event loop and calls `dispatch()` whenever one of them
// can be read; handlers then run on that thread, one at a time, in the order of the events.
#include <array>
#include <expected>
#include <memory>
#include <string>

#include "platform/global_shortcuts.hpp"

namespace tindrel::platform {

class X11Shortcuts final : public GlobalShortcuts {
 public:
  // `display` null: $DISPLAY. `system_wide` false: the grabs reach the program only while one of
  // its windows has the focus (an X server of a Wayland session).
  static std::expected<std::shared_ptr<X11Shortcuts>, std::string> connect(const char* display = nullptr,
                                                                           bool system_wide = true);
  ~X11Shortcuts() override;

  std::expected<void, std::string> register_combination(const KeyCombination& combination, KeyHandler handler) override;
  std::expected<void, std::string> unregister_all() override;
  bool system_wide() const override;

  // The X connection and a wake-up descriptor (signalled when events were queued meanwhile).
  std::array<int, 2> fds() const;
  // Handles every event that has arrived. False once the connection to the display is lost.
  bool dispatch();

  struct State;

 private:
  explicit X11Shortcuts(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tindrel::platform
