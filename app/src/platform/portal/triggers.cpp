/*
 * Converts between a modifier mask plus keysym and text joined by "+". Writing walks kOrder, so
 * the modifiers come out in one fixed order whatever the mask; reading accepts the wider
 * kSpellings and hands the last piece to key_of. No state is kept, and a piece that cannot be
 * resolved makes the whole reading fail.
 */
#include "platform/portal/triggers.hpp"

#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cctype>

namespace tindrel::platform {
namespace {

struct Modifier {
  std::string_view name;
  std::uint32_t bit;
};

constexpr std::array<Modifier, 4> kOrder{{
    {"CTRL", kModCtrl},
    {"ALT", kModAlt},
    {"SHIFT", kModShift},
    {"LOGO", kModSuper},
}};

constexpr std::array<Modifier, 10> kSpellings{{
    {"ctrl", kModCtrl},
    {"control", kModCtrl},
    {"primary", kModCtrl},
    {"alt", kModAlt},
    {"shift", kModShift},
    {"logo", kModSuper},
    {"super", kModSuper},
    {"meta", kModSuper},
    {"win", kModSuper},
    {"mod4", kModSuper},
}};

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::optional<std::uint32_t> modifier_of(std::string_view name) {
  for (const auto& m : kSpellings) {
    if (same_ignoring_case(name, m.name)) return m.bit;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> key_of(std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::string text(name);
  xkb_keysym_t sym = XKB_KEY_NoSymbol;
  // A single character is taken by its code point first, because one such as "+" is no keysym name
  // (that would be "plus").
  if (name.size() == 1) sym = xkb_utf32_to_keysym(static_cast<unsigned char>(name[0]));
  if (sym == XKB_KEY_NoSymbol) sym = xkb_keysym_from_name(text.c_str(), XKB_KEYSYM_NO_FLAGS);
  // The exact name goes first: some names differ only in letter case.
  if (sym == XKB_KEY_NoSymbol) sym = xkb_keysym_from_name(text.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
  if (sym == XKB_KEY_NoSymbol) return std::nullopt;
  // Lowering makes "F" and "f" the same key, so Shift is carried by its modifier bit alone.
  return xkb_keysym_to_lower(sym);
}

}  // namespace

std::string portal_trigger(const KeyCombination& combination) {
  std::string out;
  for (const auto& m : kOrder) {
    if (combination.modifiers & m.bit) {
      out += m.name;
      out += '+';
    }
  }
  std::array<char, 64> name{};
  if (xkb_keysym_get_name(combination.keysym, name.data(), name.size()) > 0) out += name.data();
  return out;
}

std::optional<KeyCombination> read_trigger(std::string_view text) {
  KeyCombination out;
  // The key may itself be "+": the last piece is the key, whatever it holds.
  std::size_t start = 0;
  while (true) {
    std::size_t plus = text.find('+', start);
    // For "CTRL++" the "+" at 4 ends the modifier; the one at 5 is the last character, so the loop
    // stops and the key is "+".
    if (plus == std::string_view::npos || plus + 1 == text.size()) break;
    auto bit = modifier_of(text.substr(start, plus - start));
    if (!bit) return std::nullopt;
    out.modifiers |= *bit;
    start = plus + 1;
  }
  auto key = key_of(text.substr(start));
  if (!key) return std::nullopt;
  out.keysym = *key;
  return out;
}

}  // namespace tindrel::platform
