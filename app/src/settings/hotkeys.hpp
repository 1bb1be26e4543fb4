#pragma once
// The 23 hotkey bindings of the settings document, one text per action.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tindrel::settings {

inline constexpr std::size_t kActionCount = 23;

struct Hotkeys {
  std::string captureWindow = "Ctrl+Alt+W";
  std::string captureFull = "Ctrl+Alt+F";
  std::string captureClipboard = "Ctrl+Alt+C";
  std::string modeToggle = "Ctrl+Alt+M";
  std::string debug = "Ctrl+Alt+D";
  std::string enhance = "Ctrl+Alt+E";
  std::string reset = "Ctrl+Alt+R";
  std::string fontUp = "Ctrl+Alt+=";
  std::string fontDown = "Ctrl+Alt+-";
  std::string transparencyUp = "Ctrl+Alt+[";
  std::string transparencyDown = "Ctrl+Alt+]";
  std::string privacyToggle = "Ctrl+Alt+P";
  std::string info = "Ctrl+Alt+I";
  std::string scrollUp = "Ctrl+Alt+K";
  std::string scrollDown = "Ctrl+Alt+J";
  std::string scrollLeft = "Ctrl+Alt+H";
  std::string scrollRight = "Ctrl+Alt+L";
  std::string moveWindowLeft = "Ctrl+Alt+Left";
  std::string moveWindowRight = "Ctrl+Alt+Right";
  std::string moveWindowUp = "Ctrl+Alt+Up";
  std::string moveWindowDown = "Ctrl+Alt+Down";
  std::string quit = "Ctrl+Alt+Q";
  std::string diagramOrientationToggle = "Ctrl+Alt+O";

  bool operator==(const Hotkeys&) const = default;
};

// One action: its name (also its JSON key) and where its binding lives in the record.
struct Action {
  std::string_view name;
  std::string Hotkeys::*field;
};

// The actions in record order.
const std::array<Action, kActionCount>& actions();

// The 23 pairs of action name and binding, in record order.
std::vector<std::pair<std::string, std::string>> action_bindings(const Hotkeys& hotkeys);

// The binding of the action named exactly `action` (no aliases, case-sensitive).
std::optional<std::string> hotkey_for_action(const Hotkeys& hotkeys, std::string_view action);

}  // namespace tindrel::settings
