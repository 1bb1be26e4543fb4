#pragma once
// System-wide key combinations: each registered combination calls its handler on every press
// and every release, whichever program has the focus. Implemented over X11 (x11/shortcuts), over
// the desktop portal of a Wayland session (portal/shortcuts) and in memory by tests.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace tindrel::platform {

// Modifier bits of a combination, independent of how the display numbers its modifiers.
enum ModifierBit : std::uint32_t { kModCtrl = 1, kModAlt = 2, kModShift = 4, kModSuper = 8 };

struct KeyCombination {
  std::uint32_t modifiers = 0;  // ModifierBit values
  std::uint32_t keysym = 0;     // X keysym of the key, unshifted (lower-case letters)
  bool operator==(const KeyCombination&) const = default;
};

enum class KeyState { Pressed, Released };
using KeyHandler = std::function<void(KeyState)>;

// One shortcut of a set registered together. A desktop that lists the program's shortcuts
// shows them by `id` and `description`.
struct ShortcutRequest {
  std::string id;
  std::string description;
  KeyCombination combination;
  KeyHandler handler;
};

class GlobalShortcuts {
 public:
  virtual ~GlobalShortcuts() = default;
  // Fails with a text when the system refuses the combination (another program holds it);
  // a refused combination leaves nothing of itself registered.
  virtual std::expected<void, std::string> register_combination(const KeyCombination& combination,
                                                                KeyHandler handler) = 0;
  // Registers a whole set: one result per request, in their order. One registration after the
  // other unless the facility can only bind a set at once.
  virtual std::vector<std::expected<void, std::string>> register_set(std::vector<ShortcutRequest> requests);
  // Drops every combination of this program together with its handler.
  virtual std::expected<void, std::string> unregister_all() = 0;
  // False when the combinations reach the program only while one of its windows has the
  // focus (X11 grabs in a Wayland session).
  virtual bool system_wide() const { return true; }
};

}  // namespace tindrel::platform
