#pragma once
// System-wide key combinations: each registered combination calls its handler on every press
// and every release, whichever program has the focus. Implemented over X11 (x11/shortcuts) and
// in memory by tests.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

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

class GlobalShortcuts {
 public:
  virtual ~GlobalShortcuts() = default;
  // Fails with a text when the system refuses the combination (another program holds it);
  // a refused combination leaves nothing of itself registered.
  virtual std::expected<void, std::string> register_combination(const KeyCombination& combination,
                                                                KeyHandler handler) = 0;
  // Drops every combination of this program together with its handler.
  virtual std::expected<void, std::string> unregister_all() = 0;
};

}  // namespace tindrel::platform
