/*
 * Ties each action name to the Hotkeys member that holds its binding, so that listing and lookup
 * walk one table instead of naming the members again. Both hand out copies of the binding text.
 */
#include "settings/hotkeys.hpp"

namespace tindrel::settings {

const std::array<Action, kActionCount>& actions() {
  // Built once, on the first call. A new action needs its member, its row and a higher
  // kActionCount together: a surplus row does not compile, but a missing one leaves an entry with
  // an empty name and a null member pointer, which action_bindings() would dereference.
  static const std::array<Action, kActionCount> table{{
      {"captureWindow", &Hotkeys::captureWindow},
      {"captureFull", &Hotkeys::captureFull},
      {"captureClipboard", &Hotkeys::captureClipboard},
      {"modeToggle", &Hotkeys::modeToggle},
      {"debug", &Hotkeys::debug},
      {"enhance", &Hotkeys::enhance},
      {"reset", &Hotkeys::reset},
      {"fontUp", &Hotkeys::fontUp},
      {"fontDown", &Hotkeys::fontDown},
      {"transparencyUp", &Hotkeys::transparencyUp},
      {"transparencyDown", &Hotkeys::transparencyDown},
      {"privacyToggle", &Hotkeys::privacyToggle},
      {"info", &Hotkeys::info},
      {"scrollUp", &Hotkeys::scrollUp},
      {"scrollDown", &Hotkeys::scrollDown},
      {"scrollLeft", &Hotkeys::scrollLeft},
      {"scrollRight", &Hotkeys::scrollRight},
      {"moveWindowLeft", &Hotkeys::moveWindowLeft},
      {"moveWindowRight", &Hotkeys::moveWindowRight},
      {"moveWindowUp", &Hotkeys::moveWindowUp},
      {"moveWindowDown", &Hotkeys::moveWindowDown},
      {"quit", &Hotkeys::quit},
      {"diagramOrientationToggle", &Hotkeys::diagramOrientationToggle},
  }};
  return table;
}

std::vector<std::pair<std::string, std::string>> action_bindings(const Hotkeys& hotkeys) {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(kActionCount);
  for (const auto& a : actions()) out.emplace_back(std::string(a.name), hotkeys.*a.field);
  return out;
}

std::optional<std::string> hotkey_for_action(const Hotkeys& hotkeys, std::string_view action) {
  for (const auto& a : actions()) {
    if (a.name == action) return hotkeys.*a.field;
  }
  // Reached for an unknown or differently cased name, such as "capturefull"; an action with an
  // empty binding yields an empty string instead.
  return std::nullopt;
}

}  // namespace tindrel::settings
