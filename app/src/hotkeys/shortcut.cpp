/*
 * Parses a binding text into modifier bits and one X keysym. parse_shortcut splits the text at
 * plus signs, looks up every piece but the last as a modifier and resolves the last through
 * key_symbol. Pieces are views into the caller's text, so nothing is copied until an error message
 * is built. The first fault found ends the parse.
 */
#include "hotkeys/shortcut.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/ascii.hpp"
#include "core/utf8_prefix.hpp"

namespace tindrel::hotkeys {
namespace {

using platform::KeyCombination;

std::string_view trimmed(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

struct Named {
  std::string_view name;
  std::uint32_t value;
};

constexpr std::array<Named, 10> kModifiers{{
    {"ctrl", platform::kModCtrl},
    {"control", platform::kModCtrl},
    {"alt", platform::kModAlt},
    {"option", platform::kModAlt},
    {"shift", platform::kModShift},
    {"meta", platform::kModSuper},
    {"super", platform::kModSuper},
    {"cmd", platform::kModSuper},
    {"command", platform::kModSuper},
    {"win", platform::kModSuper},
}};

// X keysyms of the named keys.
constexpr std::array<Named, 20> kNamedKeys{{
    {"up", 0xff52},        {"arrowup", 0xff52}, {"down", 0xff54},       {"arrowdown", 0xff54}, {"left", 0xff51},
    {"arrowleft", 0xff51}, {"right", 0xff53},   {"arrowright", 0xff53}, {"space", 0x0020},     {"enter", 0xff0d},
    {"tab", 0xff09},       {"escape", 0xff1b},  {"backspace", 0xff08},  {"delete", 0xffff},    {"insert", 0xff63},
    {"home", 0xff50},      {"end", 0xff57},     {"pageup", 0xff55},     {"pagedown", 0xff56},  {"esc", 0xff1b},
}};

// Signs whose key gives them without Shift on the usual layouts; their keysym is the character.
constexpr std::string_view kSigns = "=-[];',./\\`";

std::optional<std::uint32_t> find(std::string_view name, const auto& table) {
  for (const auto& entry : table) {
    if (core::ascii_iequal(name, entry.name)) return entry.value;
  }
  return std::nullopt;
}

// The key must not be empty, because key[0] is read unchecked; parse_shortcut rejects an empty
// piece beforehand.
std::optional<std::uint32_t> key_symbol(std::string_view key) {
  if (key.size() == 1) {
    char c = key[0];
    // Both cases give the lower-case keysym, so "K" and "k" each yield 0x6b and Shift counts only
    // when it is named.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return static_cast<std::uint32_t>(core::ascii_lower(c));
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c);
    if (kSigns.find(c) != std::string_view::npos) return static_cast<std::uint32_t>(c);
    return std::nullopt;
  }
  if ((key[0] == 'F' || key[0] == 'f') && key.size() <= 3) {
    int n = 0;
    for (char c : key.substr(1)) {
      // Not a number after the F, so the text may still be a named key.
      if (c < '0' || c > '9') return find(key, kNamedKeys);
      n = n * 10 + (c - '0');
    }
    // "F5" gives n = 5 and 0xffbe + 4 = 0xffc2. The test on key[1] refuses leading zeros such as
    // "F05"; the range refuses "F25".
    if (key[1] != '0' && n >= 1 && n <= 24) return 0xffbeu + static_cast<std::uint32_t>(n - 1);
    return std::nullopt;
  }
  return find(key, kNamedKeys);
}

}  // namespace

std::expected<KeyCombination, std::string> parse_shortcut(std::string_view text) {
  // Tested on the whole text so that a blank one gets its own message and not the one about a
  // missing key.
  if (trimmed(text).empty()) return std::unexpected(std::string("the shortcut is empty"));
  std::vector<std::string_view> pieces;
  // Plus always separates and can't be the key: "Ctrl++" splits into "Ctrl" and two empty pieces
  // and fails on the empty modifier. After a trailing plus, start equals the text's length, where
  // substr still validly gives an empty piece.
  for (std::size_t start = 0;;) {
    auto plus = text.find('+', start);
    pieces.push_back(trimmed(text.substr(start, plus == std::string_view::npos ? plus : plus - start)));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  KeyCombination combination;
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    if (pieces[i].empty()) return std::unexpected(std::string("a modifier name is empty"));
    auto bit = find(pieces[i], kModifiers);
    if (!bit) return std::unexpected(fmt::format("unknown modifier \"{}\"", core::echoed(pieces[i])));
    // OR makes repeats harmless: "Ctrl+Control+K" equals "Ctrl+K".
    combination.modifiers |= *bit;
  }
  std::string_view key = pieces.back();
  if (key.empty()) return std::unexpected(std::string("no key after the modifiers"));
  // Without this test "Ctrl+Shift" would be reported as an unknown key.
  if (find(key, kModifiers)) return std::unexpected(fmt::format("\"{}\" is a modifier, not a key", key));
  auto keysym = key_symbol(key);
  if (!keysym) return std::unexpected(fmt::format("unknown key \"{}\"", core::echoed(key)));
  combination.keysym = *keysym;
  return combination;
}

}  // namespace tindrel::hotkeys
