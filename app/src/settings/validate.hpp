#pragma once
// Checks of a settings document before it is saved: every failing rule gives one problem text.
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "settings/document.hpp"

namespace tindrel::settings {

// The entries in double quotes, separated by a comma and a blank, in brackets: ["a", "b"].
template <class List>
std::string bracketed(const List& list) {
  std::string out = "[";
  for (const auto& entry : list) out += fmt::format("{}\"{}\"", out.size() > 1 ? ", " : "", entry);
  return out + "]";
}

// Modifier names first, then a key that is no modifier name, joined by "+".
bool is_valid_hotkey_format(std::string_view binding);

// The problems in rule order; empty when the document is valid.
std::vector<std::string> validate_settings(const Settings& settings);

}  // namespace tindrel::settings
